/* The package's prerequisite library for the tests ("Prereq.dll" in a
 * package's Binary table). InstallPrereq sets the property PrereqRan to "1"
 * and answers the decimal value of the property PrereqResult (0 when empty). */
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

UINT WINAPI InstallPrereq(MSIHANDLE session) {
    WCHAR text[32] = {0};
    DWORD size = sizeof text / sizeof text[0];
    UINT result = 0;
    const WCHAR* p;
    MsiSetPropertyW(session, L"PrereqRan", L"1");
    if (MsiGetPropertyW(session, L"PrereqResult", text, &size) != ERROR_SUCCESS)
        return 0;
    for (p = text; *p >= L'0' && *p <= L'9'; ++p)
        result = result * 10 + (UINT)(*p - L'0');
    return result;
}
