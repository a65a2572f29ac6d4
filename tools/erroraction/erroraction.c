/* A custom-action DLL for the tests. Each action stands in for something a
 * package or Windows Installer itself does, and reads its inputs from
 * properties of the package:
 *   RaiseError        an error with Yes and No buttons; the answer goes to the
 *                     property ERRANSWER.
 *   ReportFilesInUse  while the file TwTestHeldFile is held open by another
 *                     process, the files-in-use request InstallValidate sends
 *                     (RMFILESINUSE when TwTestRmFilesInUse is "1"); each
 *                     answer is appended to the file TwTestAnswerFile as
 *                     "<decimal>;". Retry asks again, Cancel fails with 1602.
 *   SendError         an error with an OK button whose text names the
 *                     property TwTestErrorSource.
 *   WaitForRelease    sets the named event TwTestWaitingEvent, then waits
 *                     (60 s at most) for the named event TwTestReleaseEvent;
 *                     when that event does not exist it does not wait.
 *   ShowCancel        the installer's message that shows the Cancel button
 *                     (common data 2, 1).
 *   ExtractTempFiles  stands in for TW_ExtractTempFiles: creates files below
 *                     the existing folder TwTestTempRoot and lists them in
 *                     TW_TEMP_FILE_ROLLBACK_INFO. */
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#ifndef INSTALLMESSAGE_RMFILESINUSE
#define INSTALLMESSAGE_RMFILESINUSE ((INSTALLMESSAGE)0x19000000)
#endif

#define TEXT_SIZE 1024

static void ReadProperty(MSIHANDLE install, const WCHAR* name, WCHAR* value) {
    DWORD size = TEXT_SIZE;
    if (MsiGetPropertyW(install, name, value, &size) != ERROR_SUCCESS)
        value[0] = 0;
}

static void AppendAnswer(const WCHAR* path, int answer) {
    char text[16];
    DWORD written = 0;
    HANDLE file;
    if (!path[0])
        return;
    file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    wsprintfA(text, "%d;", answer);
    WriteFile(file, text, lstrlenA(text), &written, NULL);
    CloseHandle(file);
}

/* Opening with no sharing fails with a sharing violation exactly while
 * somebody else has the file open. */
static BOOL IsHeldOpen(const WCHAR* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return FALSE;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

UINT __stdcall RaiseError(MSIHANDLE install) {
    MSIHANDLE record = MsiCreateRecord(1);
    WCHAR answerText[16];
    int answer;
    if (!record)
        return ERROR_INSTALL_FAILURE;
    MsiRecordSetStringW(record, 0, L"Test error box: [1]");
    MsiRecordSetStringW(record, 1, L"answer Yes to go on");
    answer = MsiProcessMessage(install, (INSTALLMESSAGE)(INSTALLMESSAGE_ERROR | MB_YESNO), record);
    MsiCloseHandle(record);
    wsprintfW(answerText, L"%d", answer);
    MsiSetPropertyW(install, L"ERRANSWER", answerText);
    return ERROR_SUCCESS;
}

UINT __stdcall ReportFilesInUse(MSIHANDLE install) {
    WCHAR held[TEXT_SIZE], answers[TEXT_SIZE], rm[TEXT_SIZE];
    int asked;
    ReadProperty(install, L"TwTestHeldFile", held);
    ReadProperty(install, L"TwTestAnswerFile", answers);
    ReadProperty(install, L"TwTestRmFilesInUse", rm);
    /* A test that went wrong must not loop for ever. */
    for (asked = 0; held[0] && asked < 10 && IsHeldOpen(held); ++asked) {
        /* InstallValidate's record: field 0 empty, then the process name and
         * the window title of each holder. */
        MSIHANDLE record = MsiCreateRecord(2);
        int answer;
        if (!record)
            return ERROR_INSTALL_FAILURE;
        MsiRecordSetStringW(record, 1, L"holder.exe");
        MsiRecordSetStringW(record, 2, L"Holder Window");
        answer = MsiProcessMessage(install, lstrcmpW(rm, L"1") == 0 ? INSTALLMESSAGE_RMFILESINUSE : INSTALLMESSAGE_FILESINUSE,
                                   record);
        MsiCloseHandle(record);
        AppendAnswer(answers, answer);
        if (answer == IDCANCEL)
            return ERROR_INSTALL_USEREXIT;
        if (answer != IDRETRY)
            break;
    }
    return ERROR_SUCCESS;
}

UINT __stdcall SendError(MSIHANDLE install) {
    WCHAR source[TEXT_SIZE];
    MSIHANDLE record = MsiCreateRecord(1);
    if (!record)
        return ERROR_INSTALL_FAILURE;
    ReadProperty(install, L"TwTestErrorSource", source);
    MsiRecordSetStringW(record, 0, L"Prompts test error from [1]");
    MsiRecordSetStringW(record, 1, source);
    MsiProcessMessage(install, (INSTALLMESSAGE)(INSTALLMESSAGE_ERROR | MB_OK), record);
    MsiCloseHandle(record);
    return ERROR_SUCCESS;
}

UINT __stdcall WaitForRelease(MSIHANDLE install) {
    WCHAR waitingName[TEXT_SIZE], releaseName[TEXT_SIZE];
    HANDLE waiting, release;
    ReadProperty(install, L"TwTestWaitingEvent", waitingName);
    ReadProperty(install, L"TwTestReleaseEvent", releaseName);
    if (!releaseName[0])
        return ERROR_SUCCESS;
    /* Nobody who could release it: nothing to wait for. */
    release = OpenEventW(SYNCHRONIZE, FALSE, releaseName);
    if (!release)
        return ERROR_SUCCESS;
    waiting = waitingName[0] ? OpenEventW(EVENT_MODIFY_STATE, FALSE, waitingName) : NULL;
    if (waiting) {
        SetEvent(waiting);
        CloseHandle(waiting);
    }
    WaitForSingleObject(release, 60000);
    CloseHandle(release);
    return ERROR_SUCCESS;
}

UINT __stdcall ShowCancel(MSIHANDLE install) {
    MSIHANDLE record = MsiCreateRecord(2);
    if (!record)
        return ERROR_INSTALL_FAILURE;
    MsiRecordSetInteger(record, 1, 2);
    MsiRecordSetInteger(record, 2, 1);
    MsiProcessMessage(install, INSTALLMESSAGE_COMMONDATA, record);
    MsiCloseHandle(record);
    return ERROR_SUCCESS;
}

static BOOL WriteSmallFile(const WCHAR* path) {
    DWORD written = 0;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    WriteFile(file, "temp", 4, &written, NULL);
    CloseHandle(file);
    return TRUE;
}

UINT __stdcall ExtractTempFiles(MSIHANDLE install) {
    WCHAR root[TEXT_SIZE], folder[TEXT_SIZE], sub[TEXT_SIZE];
    WCHAR first[TEXT_SIZE], second[TEXT_SIZE], third[TEXT_SIZE];
    WCHAR list[4 * TEXT_SIZE];
    ReadProperty(install, L"TwTestTempRoot", root);
    if (!root[0] || lstrlenW(root) > 200) /* wsprintfW writes 1024 characters at most */
        return ERROR_INSTALL_FAILURE;
    wsprintfW(folder, L"%s\\TwTemp", root);
    wsprintfW(sub, L"%s\\TwTemp\\sub", root);
    wsprintfW(first, L"%s\\first.txt", folder);
    wsprintfW(second, L"%s\\second.txt", sub);
    wsprintfW(third, L"%s\\third.txt", sub);
    CreateDirectoryW(folder, NULL);
    CreateDirectoryW(sub, NULL);
    if (!WriteSmallFile(first) || !WriteSmallFile(second) || !WriteSmallFile(third))
        return ERROR_INSTALL_FAILURE;
    /* Creation order. The folder entry right after the first file bounds
     * that file's folder removal; the later files find it as the nearest
     * folder entry above them. The first entry is never taken as a bound. */
    wsprintfW(list, L"%s|%s\\|%s|%s", first, root, second, third);
    MsiSetPropertyW(install, L"TW_TEMP_FILE_ROLLBACK_INFO", list);
    return ERROR_SUCCESS;
}
