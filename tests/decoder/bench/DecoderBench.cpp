// Throughput of decoder.dll next to a plain copy of the same archive bytes.
//   decoder_bench.exe ARCHIVE WORKFOLDER [PASSWORD]
// Copies ARCHIVE into WORKFOLDER\copy.bin with 64 KiB reads and writes, then
// decodes it into WORKFOLDER\out, and prints MB/s of both (archive bytes
// read per second for the copy; decoded bytes written per second for the
// decoder, with the archive bytes per second beside it).
#include "platform/core/Holders.h"
#include "stubs/setup/bootstrapper/DecoderContext.h"
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // The counter runs in ticks, so the difference is divided by the ticks per second.
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

// On success bytes holds the archive's size, which the report later uses as the decoder's input
// size too.
bool PlainCopy(const std::wstring& from, const std::wstring& to, uint64_t& bytes) {
    ScopedHandle in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ScopedHandle out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!in || !out)
        return false;
    std::vector<char> buffer(64 * 1024);
    bytes = 0;
    DWORD got = 0;
    // The end of the file shows as a successful read of 0 bytes. A write that takes fewer bytes
    // than were read counts as a failure.
    while (ReadFile(in.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got) {
        DWORD written = 0;
        if (!WriteFile(out.Get(), buffer.data(), got, &written, nullptr) || written != got)
            return false;
        bytes += got;
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fwprintf(stderr, L"usage: decoder_bench ARCHIVE WORKFOLDER [PASSWORD]\n");
        return 2;
    }
    std::wstring archive = argv[1], work = argv[2];
    const wchar_t* password = argc > 3 ? argv[3] : L"";
    // The result is not checked because the folder may already exist. If it could not be made,
    // creating copy.bin fails below.
    CreateDirectoryW(work.c_str(), nullptr);

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dll = self;
    // Resolved from the program's own folder, not the current one: for B\x\y\decoder_bench.exe the
    // path leads to B\stubs\setup\decoder\decoder.dll.
    dll = dll.substr(0, dll.rfind(L'\\')) + L"\\..\\..\\stubs\\setup\\decoder\\decoder.dll";
    LibraryHandle module(LoadLibraryW(dll.c_str()));
    auto init = module.GetFunction<DecoderInitExtractionFn>(kDecoderInitExtraction);
    auto total = module.GetFunction<DecoderGetTotalFilesSizeFn>(kDecoderGetTotalFilesSize);
    auto extract = module.GetFunction<DecoderExtractAllFilesFn>(kDecoderExtractAllFiles);
    auto end = module.GetFunction<DecoderEndExtractionFn>(kDecoderEndExtraction);
    // A missing export ends here as well, with the same message as a missing library.
    if (!init || !total || !extract || !end) {
        fwprintf(stderr, L"cannot load %ls\n", dll.c_str());
        return 1;
    }

    uint64_t copied = 0;
    // The copy runs before the decoding, so the archive may already be in the system's file cache
    // when the decoder reads it. Keep that in mind when comparing the two rates.
    LARGE_INTEGER t0 = Now();
    if (!PlainCopy(archive, work + L"\\copy.bin", copied)) {
        fwprintf(stderr, L"plain copy failed (%lu)\n", GetLastError());
        return 1;
    }
    double copySeconds = Seconds(t0, Now());
    // Done after the time is taken, so the deletion is not measured, and the copy takes no disk
    // space during the decoding.
    DeleteFileW((work + L"\\copy.bin").c_str());

    ScopedHandle file(CreateFileW(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    // Zeroed first because wcsncpy writes no terminator when it fills its whole count; the copy
    // below stops one character short of kDecoderTargetFolderChars for that reason.
    DecoderContext context{};
    context.archiveFile = file.Get();
    std::wstring target = work + L"\\out\\";
    wcsncpy(context.targetFolder, target.c_str(), kDecoderTargetFolderChars - 1);
    context.password = password;
    // The clock covers the init call and the size query as well as the extraction, but not the end
    // call.
    LARGE_INTEGER t1 = Now();
    int initResult = init(&context);
    if (initResult != 0) {
        fwprintf(stderr, L"InitExtraction refused the archive (%d)\n", initResult);
        return 1;
    }
    uint64_t decoded = total(&context);
    int result = extract(&context);
    double decodeSeconds = Seconds(t1, Now());
    // Called before the result is looked at, so a failed extraction is ended too.
    end(&context);
    if (result != 0) {
        fwprintf(stderr, L"ExtractAllFiles failed (%d)\n", result);
        return 1;
    }

    const double mb = 1024.0 * 1024.0;
    wprintf(L"archive          %10.1f MB\n", copied / mb);
    wprintf(L"plain copy       %10.1f MB/s\n", copied / mb / copySeconds);
    // A 100 MB archive that decodes to 300 MB in 2 s shows 150 MB/s decoded and 50 MB/s of
    // archive.
    wprintf(L"decoder          %10.1f MB/s decoded (%.1f MB in %.2f s; %.1f MB/s of archive)\n",
            decoded / mb / decodeSeconds, decoded / mb, decodeSeconds, copied / mb / decodeSeconds);
    return 0;
}
