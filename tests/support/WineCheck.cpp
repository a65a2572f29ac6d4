/*
 * Detects Wine by an ntdll export that Windows does not have.
 */
#include "tests/support/WineCheck.h"

#include <windows.h>

bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
