#include "stubs/setup/bootstrapper/SetupInstanceWatcher.h"

#include "platform/core/ProcessWindow.h"

#include <tlhelp32.h>

namespace {

SetupInstanceWatcher g_instanceWatcher;

}  // namespace

SetupInstanceWatcher& SetupInstanceWatcher::Instance() { return g_instanceWatcher; }

DWORD SetupInstanceWatcher::FindChildProcess(DWORD parentId) {
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ParentProcessID == parentId && entry.th32ProcessID != parentId)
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
