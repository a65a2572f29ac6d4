#pragma once
// Restarting Windows. The shutdown call goes through a seam: tests must never
// make it (under Wine it ends every process of the prefix).
#include <windows.h>

struct RebootSeams {
    BOOL(WINAPI* exitWindowsEx)(UINT flags, DWORD reason);
};
RebootSeams& GetRebootSeams();
RebootSeams RealRebootSeams();

class ScopedRebootSeams {
public:
    explicit ScopedRebootSeams(const RebootSeams& seams) : saved_(GetRebootSeams()) { GetRebootSeams() = seams; }
    ~ScopedRebootSeams() { GetRebootSeams() = saved_; }
    ScopedRebootSeams(const ScopedRebootSeams&) = delete;
    ScopedRebootSeams& operator=(const ScopedRebootSeams&) = delete;

private:
    RebootSeams saved_;
};

// Enables "SeShutdownPrivilege" in the process token and restarts with
// EWX_REBOOT | EWX_FORCE and the reason "planned, application, installation"
// (0x80040002). False when the token cannot be opened, the privilege is not
// held, or the system refuses (GetLastError tells why).
bool RebootMachine();
