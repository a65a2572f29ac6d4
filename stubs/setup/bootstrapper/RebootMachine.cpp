/*
 * Restarts Windows after enabling the shutdown privilege in the process token. Only the final call
 * goes through the seam, so the token steps act on the real process even in tests.
 */
#include "stubs/setup/bootstrapper/RebootMachine.h"

#include "platform/core/Holders.h"

namespace {

// Planned, application, installation.
constexpr DWORD kRebootReason = 0x80040002;

RebootSeams g_rebootSeams = RealRebootSeams();

}  // namespace

RebootSeams& GetRebootSeams() { return g_rebootSeams; }

RebootSeams RealRebootSeams() { return RebootSeams{&::ExitWindowsEx}; }

bool RebootMachine() {
    ScopedHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Receive()))
        return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The LUID of a privilege can differ between boots, so it is looked up by name.
    if (!LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        return false;
    // AdjustTokenPrivileges succeeds for a privilege the token lacks and
    // reports it only through ERROR_NOT_ALL_ASSIGNED.
    SetLastError(ERROR_SUCCESS);
    if (!AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr) ||
        GetLastError() != ERROR_SUCCESS)
        return false;
    // EWX_FORCE closes programs without letting them object, so unsaved work is lost.
    return GetRebootSeams().exitWindowsEx(EWX_REBOOT | EWX_FORCE, kRebootReason) != FALSE;
}
