/* The usage-analytics library for the tests ("Quillmeter.dll" in a package's
 * Binary table). Every call appends one line to the file named by the
 * environment variable TW_QM_LOG:
 *   "Initialize"                 InitializeEmbeddedUI with a session
 *   "Message <type in hex>"      EmbeddedUIHandler, the type with its flags
 *   "InstallEnd <field 3>"       EmbeddedUIHandler of INSTALLEND
 *   "Shutdown"                   ShutdownEmbeddedUI
 * quillmeter_handler.dll exports EmbeddedUIHandler only. */
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

static void AppendLine(const char* line) {
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("TW_QM_LOG", path, sizeof path);
    HANDLE file;
    DWORD written;
    if (length == 0 || length >= sizeof path)
        return;
    file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
    WriteFile(file, "\n", 1, &written, NULL);
    CloseHandle(file);
}

UINT WINAPI InitializeEmbeddedUI(MSIHANDLE session, LPCWSTR resourcePath, LPDWORD uiLevel) {
    AppendLine(session ? "Initialize" : "Initialize without session");
    return 0;
}

INT WINAPI EmbeddedUIHandler(UINT messageType, MSIHANDLE record) {
    char line[128];
    if ((messageType & 0xFF000000u) == 0x1B000000u) {
        char field[32] = {0};
        DWORD size = sizeof field;
        MsiRecordGetStringA(record, 3, field, &size);
        wsprintfA(line, "InstallEnd %s", field);
    } else {
        wsprintfA(line, "Message %08X", messageType);
    }
    AppendLine(line);
    return 0;
}

DWORD WINAPI ShutdownEmbeddedUI(void) {
    AppendLine("Shutdown");
    return 0;
}
