#include "stubs/setup/eventsystem/MsiAdvertiseInstaller.h"

#include <msiquery.h>

#include "stubs/setup/SessionSettings.h"

LPCWSTR GetAdvertiseAssignment(bool perMachine) {
    // The assignment travels in the script-path argument as the constant's
    // value, not as a path.
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(perMachine ? ADVERTISEFLAGS_MACHINEASSIGN
                                                                       : ADVERTISEFLAGS_USERASSIGN));
}

bool MsiAdvertiseInstaller::Initialize(bool terminating) { return IsPackageTrusted(); }

int32_t MsiAdvertiseInstaller::Run() {
    if (!settings_->HasClientProcessId()) {
        exitCode_ = ExecuteAction();
        return exitCode_;
    }
    const std::wstring transforms = settings_->GetProperty(L"TRANSFORMS");
    exitCode_ = static_cast<int32_t>(MsiAdvertiseProductW(settings_->packagePath.c_str(),
                                                          GetAdvertiseAssignment(settings_->advertisePerMachine),
                                                          transforms.empty() ? nullptr : transforms.c_str(), 0));
    // The thread's last error record belongs to this call; nobody reads it.
    MSIHANDLE lastError = MsiGetLastErrorRecord();
    if (lastError)
        MsiCloseHandle(lastError);
    return exitCode_;
}
