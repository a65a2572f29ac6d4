#pragma once
// The setup's single-instance watcher: a signal from a second copy draws the
// user's attention to this copy's window, or to the window of the program it
// started (the running installation, a prerequisite's setup).
#include "stubs/setup/bootstrapper/SingleInstanceWatcher.h"

class SetupInstanceWatcher : public SingleInstanceWatcher {
public:
    // The process-wide watcher, constructed before the program entry.
    static SetupInstanceWatcher& Instance();

    // The window a signal flashes: the first visible top-level window of
    // processId, else that of the first process whose parent is processId;
    // null when neither has one.
    static HWND FindWindowToFlash(DWORD processId);
    // The id of the first process in a snapshot whose parent is parentId and
    // that was not created before it (the parent id of an orphan may name a
    // newer process; when parentId's own creation time can be read, a process
    // whose time cannot is passed over); 0 when there is none or no snapshot
    // can be taken.
    static DWORD FindChildProcess(DWORD parentId);

protected:
    // Flashes FindWindowToFlash(this process); always false.
    bool OnSignalled() override;
};
