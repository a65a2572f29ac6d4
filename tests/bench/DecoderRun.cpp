// The project's side of the extraction benchmark: one archive through
// decoder.dll, as the setup drives it.
//   decoder-run.exe DECODER_DLL ARCHIVE TARGET_FOLDER
// Prints the time spent in the decoder and the process's peak working set.
#include "stubs/setup/bootstrapper/DecoderContext.h"
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        fwprintf(stderr, L"usage: decoder-run DECODER_DLL ARCHIVE TARGET_FOLDER\n");
        return 2;
    }
    HMODULE module = LoadLibraryW(argv[1]);
    auto init = reinterpret_cast<DecoderInitExtractionFn>(GetProcAddress(module, kDecoderInitExtraction));
    auto extract = reinterpret_cast<DecoderExtractAllFilesFn>(GetProcAddress(module, kDecoderExtractAllFiles));
    auto end = reinterpret_cast<DecoderEndExtractionFn>(GetProcAddress(module, kDecoderEndExtraction));
    // The three entry points are checked together, before a file is opened or the clock is
    // started.
    if (!init || !extract || !end) {
        fwprintf(stderr, L"cannot load %ls\n", argv[1]);
        return 1;
    }
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    DecoderContext context{};
    context.archiveFile = file;
    // The copy stops two characters short of the limit and the context starts zeroed, which leaves
    // room for the added backslash and a terminator behind it.
    wcsncpy(context.targetFolder, argv[3], kDecoderTargetFolderChars - 2);
    size_t length = wcslen(context.targetFolder);
    if (length && context.targetFolder[length - 1] != L'\\')
        context.targetFolder[length] = L'\\';
    context.password = L"";
    LARGE_INTEGER frequency, start, ended;
    QueryPerformanceFrequency(&frequency);
    // The clock starts after the library is loaded and the archive opened, so the printed time
    // covers init and extract alone.
    QueryPerformanceCounter(&start);
    int result = init(&context);
    // A refused archive is not extracted, but the end call below still runs for its context.
    if (result == 0)
        result = extract(&context);
    QueryPerformanceCounter(&ended);
    // Ends the extraction before the archive handle in the context is closed, and outside the
    // measured time.
    end(&context);
    CloseHandle(file);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    // Ticks divided by ticks per second: 25000000 ticks at 10000000 per second print as 2.500.
    wprintf(L"decoder-seconds %.3f\n", static_cast<double>(ended.QuadPart - start.QuadPart) / frequency.QuadPart);
    wprintf(L"peak-working-set-kib %lu\n", static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024));
    if (result != 0)
        fwprintf(stderr, L"decoder result %d\n", result);
    // The decoder's own result is the exit code, so a script can tell a failed run from a slow
    // one.
    return result;
}
