#pragma once
// Tells whether the process may act as an administrator: only an
// administrator may lock the service database.
#include "platform/core/Holders.h"
#include <windows.h>

class AdminRightsTest : public LibraryHandle {
public:
    // Loads Advapi32.dll from the system folder; GetLoadError tells why not.
    AdminRightsTest();

    // True when the service database could be locked (the lock is released at
    // once), or when the lock was refused because another holder has it
    // (ERROR_SERVICE_DATABASE_LOCKED). False on any other failure.
    bool HasAdminRights();
    DWORD GetLoadError() const { return loadError_; }

private:
    DWORD loadError_ = 0;
};
