/* A stand-in for powershell.exe in the tests. It records what it was given
   beside itself and behaves as the file "behaviour.txt" beside it says:
     cmdline.txt   its command line (UTF-16LE)
     file-arg.txt  the argument after -File (UTF-16LE)
     script.ps1    a copy of that script
   behaviour.txt lines (ASCII):
     exit=N             exit code N (default 0)
     stderr-bom=TEXT    TEXT to the error stream as UTF-16LE with a mark
     stderr-nobom=TEXT  TEXT to the error stream as UTF-16LE without a mark
     stderr-oem=TEXT    TEXT to the error stream as it stands */
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

static wchar_t folder[MAX_PATH];

static void Beside(const wchar_t* name, wchar_t* path) {
    lstrcpyW(path, folder);
    lstrcatW(path, name);
}

static void WriteWide(const wchar_t* name, const wchar_t* text) {
    wchar_t path[MAX_PATH];
    DWORD written;
    HANDLE h;
    Beside(name, path);
    h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return;
    WriteFile(h, text, (DWORD)(lstrlenW(text) * sizeof(wchar_t)), &written, NULL);
    CloseHandle(h);
}

static void WriteError(const char* text, int mode) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written;
    if (mode == 2) {
        WriteFile(err, text, (DWORD)strlen(text), &written, NULL);
        return;
    }
    {
        int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
        wchar_t* wide = (wchar_t*)calloc((size_t)n + 1, sizeof(wchar_t));
        if (!wide)
            return;
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, n);
        if (mode == 0) {
            const wchar_t mark = 0xFEFF;
            WriteFile(err, &mark, sizeof(mark), &written, NULL);
        }
        WriteFile(err, wide, (DWORD)(lstrlenW(wide) * sizeof(wchar_t)), &written, NULL);
        free(wide);
    }
}

int main(void) {
    wchar_t path[MAX_PATH];
    wchar_t* slash;
    int argc = 0, i;
    wchar_t** argv;
    int exitCode = 0;
    HANDLE h;

    GetModuleFileNameW(NULL, folder, MAX_PATH);
    slash = wcsrchr(folder, L'\\');
    if (slash)
        slash[1] = 0;

    WriteWide(L"cmdline.txt", GetCommandLineW());
    argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (i = 1; argv && i + 1 < argc; ++i) {
        if (lstrcmpiW(argv[i], L"-File") == 0) {
            WriteWide(L"file-arg.txt", argv[i + 1]);
            Beside(L"script.ps1", path);
            CopyFileW(argv[i + 1], path, FALSE);
            break;
        }
    }

    Beside(L"behaviour.txt", path);
    h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        static char text[8192];
        DWORD read = 0;
        char* line;
        ReadFile(h, text, sizeof(text) - 1, &read, NULL);
        CloseHandle(h);
        text[read] = 0;
        for (line = strtok(text, "\r\n"); line; line = strtok(NULL, "\r\n")) {
            if (strncmp(line, "exit=", 5) == 0)
                exitCode = atoi(line + 5);
            else if (strncmp(line, "stderr-bom=", 11) == 0)
                WriteError(line + 11, 0);
            else if (strncmp(line, "stderr-nobom=", 13) == 0)
                WriteError(line + 13, 1);
            else if (strncmp(line, "stderr-oem=", 11) == 0)
                WriteError(line + 11, 2);
        }
    }
    return exitCode;
}
