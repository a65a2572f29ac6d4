/* A stand-in for a newer setup, for the tests. It appends its whole command
 * line and its current folder, one line each (UTF-8), to "newsetup-calls.txt"
 * beside itself (the file name it runs under does not matter) and exits 0. */
#include <windows.h>

static void AppendLine(HANDLE file, const wchar_t* line) {
    char bytes[8192];
    int length = WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, sizeof(bytes) - 3, NULL, NULL);
    if (length <= 0) return;
    length -= 1;
    bytes[length++] = '\r';
    bytes[length++] = '\n';
    DWORD written = 0;
    WriteFile(file, bytes, (DWORD)length, &written, NULL);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    wchar_t path[MAX_PATH + 32];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    while (n > 0 && path[n - 1] != L'\\') --n;
    path[n] = 0;
    lstrcatW(path, L"newsetup-calls.txt");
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
