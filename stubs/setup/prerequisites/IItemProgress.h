#pragma once
// Counted progress over a list of files, one step per file (JAR unpacking).
// The worker calls it on its own thread; the viewer owns its window on
// another and sets the ready event once that window is shown. Callers take a
// null pointer as "no progress wanted" and check it before each call. The
// slot order is fixed.
#include <windows.h>

class IItemProgress {
public:
    // Whether the viewer may offer a Cancel command.
    virtual void SetCancelAllowed(bool allowed) = 0;
    // Shows the viewer in its unpacking mode, modally, until it closes; its
    // initialisation sets the ready event.
    virtual void ShowModal() = 0;
    // The count is not determined yet (the taskbar shows a busy state).
    virtual void SetIndeterminate() = 0;
    // count items follow; the count of done items restarts at 0.
    virtual void SetRange(int count) = 0;
    // End of the work: closes the viewer; nothing when it is closed already.
    virtual void Close() = 0;
    // The item now being processed.
    virtual void SetFileText(const wchar_t* path) = 0;
    // One more item is done; reaching the range closes the viewer.
    virtual void Step() = 0;
    // True once the viewer asked to stop.
    virtual bool IsCancelled() = 0;
    // Stores the event that the viewer sets once it is shown.
    virtual void SetReadyEvent(HANDLE event) = 0;

protected:
    ~IItemProgress() = default;
};
