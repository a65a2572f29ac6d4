#pragma once
// The threads of control-event runs (EventPublisher::StartPublishing) that
// may still be going on in this process, so that the end of an installation
// run can wait for them before it frees the dispatcher and the session
// adapter that they use. Safe to use from any thread.
#include <windows.h>
#include <vector>

#include "platform/core/Holders.h"

class PublisherThreadRegistry {
public:
    // The process-wide registry.
    static PublisherThreadRegistry& Get();

    PublisherThreadRegistry();
    ~PublisherThreadRegistry();
    PublisherThreadRegistry(const PublisherThreadRegistry&) = delete;
    PublisherThreadRegistry& operator=(const PublisherThreadRegistry&) = delete;

    // Takes over the handle of a started thread (a null one is ignored);
    // handles of threads that have ended are dropped on the way.
    void Add(ScopedHandle thread);
    // Waits until every registered thread has ended or timeout milliseconds
    // (INFINITE allowed) have passed, serving sent messages meanwhile: a
    // thread being waited for may SendMessage to the caller's windows. True
    // when no registered thread is left running.
    bool Join(DWORD timeout);
    // The registered threads that are still running.
    size_t GetRunningCount();

private:
    // Under the lock.
    void DropEnded();

    CRITICAL_SECTION lock_;
    std::vector<ScopedHandle> threads_;
};
