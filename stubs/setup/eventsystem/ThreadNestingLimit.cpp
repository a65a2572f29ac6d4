/*
 * Keeps a nesting count per thread id in one locked map, raised by Enter and lowered by Leave.
 * Leave may follow only an Enter that returned true, which Scope takes care of.
 */
#include "stubs/setup/eventsystem/ThreadNestingLimit.h"

ThreadNestingLimit::ThreadNestingLimit(int limit) : limit_(limit) { InitializeCriticalSection(&lock_); }

ThreadNestingLimit::~ThreadNestingLimit() { DeleteCriticalSection(&lock_); }

bool ThreadNestingLimit::Enter() {
    EnterCriticalSection(&lock_);
    // The lookup creates a 0 entry for a new thread; if the limit refuses even the first level, it
    // is erased again.
    int& depth = depths_[GetCurrentThreadId()];
    const bool entered = depth < limit_;
    if (entered)
        ++depth;
    else if (depth == 0)
        depths_.erase(GetCurrentThreadId());
    LeaveCriticalSection(&lock_);
    return entered;
}

void ThreadNestingLimit::Leave() {
    EnterCriticalSection(&lock_);
    const auto found = depths_.find(GetCurrentThreadId());
    // Thread ids are reused: an entry whose count is back to 0 is dropped.
    if (found != depths_.end() && --found->second <= 0)
        depths_.erase(found);
    LeaveCriticalSection(&lock_);
}

int ThreadNestingLimit::GetDepth() {
    EnterCriticalSection(&lock_);
    const auto found = depths_.find(GetCurrentThreadId());
    const int depth = found == depths_.end() ? 0 : found->second;
    LeaveCriticalSection(&lock_);
    return depth;
}
