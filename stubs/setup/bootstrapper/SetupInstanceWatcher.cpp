#include "stubs/setup/bootstrapper/SetupInstanceWatcher.h"

#include "platform/core/Holders.h"
#include "platform/core/ProcessWindow.h"

#include <tlhelp32.h>

namespace {

SetupInstanceWatcher g_instanceWatcher;

// The creation time of a process as one number; false when it cannot be read.
bool GetCreationTime(DWORD processId, ULONGLONG& time) {
    ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    if (!process || !GetProcessTimes(process.Get(), &created, &exited, &kernel, &user))
        return false;
    time = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return true;
}

}  // namespace

SetupInstanceWatcher& SetupInstanceWatcher::Instance() { return g_instanceWatcher; }

DWORD SetupInstanceWatcher::FindChildProcess(DWORD parentId) {
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    // A snapshot keeps the parent id of a process whose parent has ended, and
    // ids are reused: a real child was created after its parent.
    ULONGLONG parentCreated = 0;
    const bool parentKnown = GetCreationTime(parentId, parentCreated);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ParentProcessID != parentId || entry.th32ProcessID == parentId)
            continue;
        // One that cannot be asked cannot be shown to be a child either.
        ULONGLONG created = 0;
        if (parentKnown && (!GetCreationTime(entry.th32ProcessID, created) || created < parentCreated))
            continue;
        return entry.th32ProcessID;
    }
    return 0;
}

HWND SetupInstanceWatcher::FindWindowToFlash(DWORD processId) {
    if (HWND window = FindProcessWindow(processId))
        return window;
    DWORD child = FindChildProcess(processId);
    return child != 0 ? FindProcessWindow(child) : nullptr;
}

bool SetupInstanceWatcher::OnSignalled() {
    if (HWND window = FindWindowToFlash(GetCurrentProcessId()))
        FlashWindowCompat(window);
    return false;
}
