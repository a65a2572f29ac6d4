/* linkrecorder <log file> <link>: appends the link and CR LF to the log file
 * (UTF-8), creating it when needed. Exit code 0 when the line was written,
 * 1 for wrong arguments, 2 when the file could not be written. */
#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    if (!args || count != 3)
        return 1;
    int result = 2;
    const int length = WideCharToMultiByte(CP_UTF8, 0, args[2], -1, NULL, 0, NULL, NULL);
    char* line = length > 0 ? (char*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)length + 2) : NULL;
    if (line && WideCharToMultiByte(CP_UTF8, 0, args[2], -1, line, length, NULL, NULL) == length) {
        line[length - 1] = '\r';
        line[length] = '\n';
        /* Several starts may write at once: appending keeps their lines whole. */
        HANDLE file = CreateFileW(args[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            if (WriteFile(file, line, (DWORD)length + 1, &written, NULL) && written == (DWORD)length + 1)
                result = 0;
            CloseHandle(file);
        }
    }
    if (line)
        HeapFree(GetProcessHeap(), 0, line);
    LocalFree(args);
    return result;
}
