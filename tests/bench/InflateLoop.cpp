// Reference: raw deflate streams (window bits -15, as in ZIP members)
// inflated with 64 KiB reads and 256 KiB writes, no checksum; on THREADS
// threads, each taking the next stream.
//   inflate-loop.exe THREADS OUT_FOLDER RAW_FILE...
#include <windows.h>
#include <zlib.h>
#include <string>
#include <vector>

namespace {

// Filled by wmain before the first thread starts and only read afterwards, so the workers need no
// lock for it.
std::vector<std::wstring> inputs;
std::wstring outFolder;
// InterlockedIncrement returns the new value, so starting at -1 hands out index 0 first.
volatile LONG next = -1;
volatile LONG failures = 0;

bool InflateOne(const std::wstring& from, const std::wstring& to) {
    HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE)
        return false;
    std::vector<unsigned char> input(64 * 1024), output(256 * 1024);
    z_stream stream = {};
    // Negative window bits tell zlib to expect no header and no trailing checksum.
    inflateInit2(&stream, -MAX_WBITS);
    int rc = Z_OK;
    DWORD got = 0, written = 0;
    while (rc != Z_STREAM_END && ReadFile(in, input.data(), static_cast<DWORD>(input.size()), &got, nullptr) && got) {
        stream.next_in = input.data();
        stream.avail_in = got;
        // A completely filled output buffer may mean that more output is pending, so inflate runs
        // again on the same input until it leaves room.
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            rc = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible, for example when the previous
            // round used up the input and filled the output exactly; the next read resolves it.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return false;
            DWORD produced = static_cast<DWORD>(output.size() - stream.avail_out);
            if (produced && !WriteFile(out, output.data(), produced, &written, nullptr))
                return false;
        } while (stream.avail_out == 0 && rc != Z_STREAM_END);
    }
    inflateEnd(&stream);
    CloseHandle(out);
    CloseHandle(in);
    // Input that runs out before the stream's end counts as a failure.
    return rc == Z_STREAM_END;
}

DWORD WINAPI Worker(void*) {
    // Each thread claims indexes until one lies past the end: with 3 inputs, a thread that gets 3
    // stops.
    for (LONG i; (i = InterlockedIncrement(&next)) < static_cast<LONG>(inputs.size());) {
        const std::wstring& from = inputs[i];
        // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the
        // whole name.
        std::wstring name = from.substr(from.find_last_of(L"\\/") + 1);
        if (!InflateOne(from, outFolder + L"\\" + name + L".out"))
            InterlockedIncrement(&failures);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4)
        return 2;
    int threads = _wtoi(argv[1]);
    outFolder = argv[2];
    for (int i = 3; i < argc; ++i)
        inputs.push_back(argv[i]);
    std::vector<HANDLE> handles;
    for (int i = 0; i < threads; ++i)
        handles.push_back(CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr));
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, INFINITE);
    return failures ? 1 : 0;
}
