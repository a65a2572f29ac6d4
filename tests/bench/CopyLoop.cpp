// Reference: a file copied with 64 KiB reads and writes.
//   copy-loop.exe FROM TO
#include <windows.h>
#include <vector>

// Returns 2 for a wrong argument count and 1 when a file cannot be opened or a write fails or
// falls short.
int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    HANDLE in = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // An existing target is truncated, so a repeated run starts from an empty file.
    HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE)
        return 1;
    std::vector<char> buffer(64 * 1024);
    DWORD got = 0, written = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop.
    while (ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got)
        if (!WriteFile(out, buffer.data(), got, &written, nullptr) || written != got)
            return 1;
    CloseHandle(out);
    CloseHandle(in);
    return 0;
}
