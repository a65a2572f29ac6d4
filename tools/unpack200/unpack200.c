/* A stand-in for a Java runtime's unpack200.exe, for the tests. It takes
 *   [--verbose] --log-file="<log>" [--remove-pack-file] "<pack>" "<jar>"
 * appends its whole command line to "unpack200-calls.txt" beside itself,
 * and writes the pack's bytes as the JAR. A pack whose text starts with
 * "FAIL" makes no JAR and writes an error to the log; one starting with
 * "SLOW" takes 1.5 s. */
#include <windows.h>
#include <shellapi.h>
#include <string.h>

/* Failures here are silent: when the record cannot be opened, the unpacking still goes ahead and
   its exit code is unaffected. */
static void AppendCall(const wchar_t* line) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    while (n > 0 && path[n - 1] != L'\\') --n;
    path[n] = 0;
    lstrcatW(path, L"unpack200-calls.txt");
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    char bytes[8192];
    /* With -1 the returned length counts the closing null, which CR then overwrites: "ab" gives 3,
       drops to 2, and 4 bytes are written. The 3 bytes held back leave room for CR LF. */
    int length = WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, sizeof(bytes) - 3, NULL, NULL);
    if (length > 0) {
        length -= 1;
        bytes[length++] = '\r';
        bytes[length++] = '\n';
        DWORD written = 0;
        WriteFile(file, bytes, (DWORD)length, &written, NULL);
    }
    CloseHandle(file);
}

/* Each call replaces the log, so it holds only the latest message. A null path means no --log-file
   was given. */
static void WriteLog(const wchar_t* path, const char* text) {
    if (!path) return;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, (DWORD)strlen(text), &written, NULL);
    CloseHandle(file);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    (void)instance; (void)previous; (void)commandLine; (void)show;
    const wchar_t* line = GetCommandLineW();
    /* Recorded before parsing, so calls refused for wrong arguments are listed too. */
    AppendCall(line);
    int count = 0;
    wchar_t** args = CommandLineToArgvW(line, &count);
    if (!args) return 2;
    const wchar_t* log = NULL;
    const wchar_t* paths[2] = {NULL, NULL};
    int found = 0;
    BOOL removePack = FALSE;
    for (int i = 1; i < count; ++i) {
        /* 11 is the length of "--log-file=". The log and both paths point into the args block,
           which must outlive them. */
        if (wcsncmp(args[i], L"--log-file=", 11) == 0) log = args[i] + 11;
        else if (wcscmp(args[i], L"--remove-pack-file") == 0) removePack = TRUE;
        else if (wcscmp(args[i], L"--verbose") == 0) continue;
        else if (found < 2) paths[found++] = args[i];
    }
    if (found < 2) {
        WriteLog(log, "usage: unpack200 [options] <pack> <jar>\r\n");
        return 2;
    }
    HANDLE pack = CreateFileW(paths[0], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (pack == INVALID_HANDLE_VALUE) {
        WriteLog(log, "error: cannot open the pack file\r\n");
        return 3;
    }
    /* Static because 1 MiB could use up the whole default stack. */
    static char data[1 << 20];
    DWORD size = 0;
    ReadFile(pack, data, sizeof(data), &size, NULL);
    CloseHandle(pack);
    /* Returns before the JAR is opened, so an existing one stays untouched. Packs under 4 bytes
       are copied as they are. */
    if (size >= 4 && memcmp(data, "FAIL", 4) == 0) {
        WriteLog(log, "error: corrupted pack file\r\n");
        return 4;
    }
    if (size >= 4 && memcmp(data, "SLOW", 4) == 0) Sleep(1500);
    HANDLE jar = CreateFileW(paths[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (jar == INVALID_HANDLE_VALUE) {
        WriteLog(log, "error: cannot write the jar file\r\n");
        return 5;
    }
    DWORD written = 0;
    WriteFile(jar, data, size, &written, NULL);
    CloseHandle(jar);
    WriteLog(log, "unpacked\r\n");
    /* Comes last, so the error returns above keep the pack. Its handle, opened without delete
       sharing, must be closed by now. */
    if (removePack) DeleteFileW(paths[0]);
    return 0;
}
