#pragma once
// Keeps one copy of a setup running: a named auto-reset event per payload,
// watched on a thread of its own. A second copy that opens the same event
// signals it; the first copy's watcher thread then calls OnSignalled.
#include "platform/core/Holders.h"
#include "platform/core/RcString.h"
#include <windows.h>

class SingleInstanceWatcher {
public:
    SingleInstanceWatcher() = default;
    // Stops the watcher thread and waits (bounded) for it to leave, so that
    // OnSignalled never runs on a destroyed object; then closes the thread and
    // event handles.
    virtual ~SingleInstanceWatcher();
    SingleInstanceWatcher(const SingleInstanceWatcher&) = delete;
    SingleInstanceWatcher& operator=(const SingleInstanceWatcher&) = delete;

    // "Tarnwik_" followed by the payload's file id.
    static RcString MakeEventName(const RcString& fileId);

    // Creates the event named by MakeEventName(fileId) (replacing and
    // closing a previous one and stopping its watcher). When the event
    // already existed: sets the another-instance flag and signals it once.
    // Otherwise starts the watcher thread. Returns false when no event could
    // be created (nothing is guarded then; GetLastError tells why).
    bool Claim(const RcString& fileId);

    // Claim found the event already created by another copy.
    bool IsAnotherInstance() const { return anotherInstance_; }
    // The watcher thread runs.
    bool IsWatching() const { return thread_.IsValid(); }

protected:
    // Called on the watcher thread once per signal. The base version flashes
    // the first visible top-level window of this process and returns true
    // when there was one. Must not throw (the thread routine catches and
    // drops what escapes).
    virtual bool OnSignalled();

    // Ends the watcher thread (bounded wait). A derived class whose
    // OnSignalled uses its own members calls it first in its destructor,
    // since those members are gone before this class's destructor runs.
    void StopWatching();

private:
    static DWORD WINAPI ThreadProc(void* parameter);

    ScopedHandle event_;
    bool anotherInstance_ = false;
    ScopedHandle thread_;
    volatile LONG stop_ = 0;
    volatile LONG threadId_ = 0;  // the watcher thread's id once it runs
};
