#include "platform/core/AdminRightsTest.h"
#include "platform/core/SystemLibrary.h"

AdminRightsTest::AdminRightsTest() : LibraryHandle(LoadSystemLibrary(L"Advapi32.dll")) {
    if (!IsValid()) {
        DWORD error = GetLastError();
        loadError_ = error ? error : ERROR_MOD_NOT_FOUND;
    }
}

bool AdminRightsTest::HasAdminRights() {
    using LockFn = SC_LOCK(WINAPI*)(SC_HANDLE);
    using UnlockFn = BOOL(WINAPI*)(SC_LOCK);

    ScopedServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_LOCK));
    if (!manager)
        return false;
    auto lock = GetFunction<LockFn>("LockServiceDatabase");
    if (loadError_ != 0 || !lock)
        return false;
    SC_LOCK held = lock(manager.Get());
    if (held) {
        auto unlock = GetFunction<UnlockFn>("UnlockServiceDatabase");
        if (unlock)
            unlock(held);
        return true;
    }
    // The lock is refused as already held only after the access check has
    // passed; a standard user is refused with access denied.
    return GetLastError() == ERROR_SERVICE_DATABASE_LOCKED;
}
