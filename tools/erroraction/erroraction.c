/* A custom-action DLL for the tests: "RaiseError" sends an error message with
 * Yes and No buttons through the installer, as a package's own action does,
 * and keeps the answer in the property ERRANSWER. */
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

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
