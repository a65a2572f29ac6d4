/* A stand-in for a newer setup, for the tests. It appends its whole command
 * line and its current folder, one line each (UTF-8), to "<its file
 * name>.calls.txt" beside itself (e.g. "new.exe.calls.txt") and exits 0.
 * Built without the C runtime (a few kilobytes: the update runs serve it). */
#include <windows.h>

static void AppendLine(HANDLE file, const wchar_t* line) {
    static char bytes[8192]; /* static: no stack probe without the runtime */
    int length = WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, sizeof(bytes) - 3, NULL, NULL);
    if (length <= 0) return;
    length -= 1;
    bytes[length++] = '\r';
    bytes[length++] = '\n';
    DWORD written = 0;
    WriteFile(file, bytes, (DWORD)length, &written, NULL);
}

static int Record(void) {
    wchar_t path[MAX_PATH + 32];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    lstrcatW(path, L".calls.txt");
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    wchar_t folder[MAX_PATH];
    if (!GetCurrentDirectoryW(MAX_PATH, folder)) folder[0] = 0;
    AppendLine(file, GetCommandLineW());
    AppendLine(file, folder);
    CloseHandle(file);
    return 0;
}

void WINAPI NewSetupMain(void) { ExitProcess((UINT)Record()); }
