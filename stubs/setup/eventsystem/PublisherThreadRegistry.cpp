#include "stubs/setup/eventsystem/PublisherThreadRegistry.h"

#include <algorithm>

#include "platform/ui/WaitServingMessages.h"

namespace {

// WaitServingMessages takes one handle less than the system's wait.
constexpr size_t kMaxWaitedAtOnce = MAXIMUM_WAIT_OBJECTS - 1;

class LockGuard {
public:
    explicit LockGuard(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~LockGuard() { LeaveCriticalSection(&lock_); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    CRITICAL_SECTION& lock_;
};

}  // namespace

PublisherThreadRegistry& PublisherThreadRegistry::Get() {
    static PublisherThreadRegistry registry;
    return registry;
}

PublisherThreadRegistry::PublisherThreadRegistry() { InitializeCriticalSection(&lock_); }

PublisherThreadRegistry::~PublisherThreadRegistry() { DeleteCriticalSection(&lock_); }

void PublisherThreadRegistry::DropEnded() {
    threads_.erase(std::remove_if(threads_.begin(), threads_.end(),
                                  [](const ScopedHandle& thread) {
                                      return WaitForSingleObject(thread.Get(), 0) != WAIT_TIMEOUT;
                                  }),
                   threads_.end());
}

void PublisherThreadRegistry::Add(ScopedHandle thread) {
    if (!thread)
        return;
    LockGuard guard(lock_);
    DropEnded();
    threads_.push_back(std::move(thread));
}

size_t PublisherThreadRegistry::GetRunningCount() {
    LockGuard guard(lock_);
    DropEnded();
    return threads_.size();
}

bool PublisherThreadRegistry::Join(DWORD timeout) {
    const DWORD start = GetTickCount();
    for (;;) {
        // Copies of the handles: the lock is not held while waiting, so that
        // threads can still be added (and the list pruned) meanwhile.
        std::vector<ScopedHandle> waited;
        {
            LockGuard guard(lock_);
            DropEnded();
            if (threads_.empty())
                return true;
            for (size_t i = 0; i < threads_.size() && i < kMaxWaitedAtOnce; ++i) {
                HANDLE copy = nullptr;
                if (DuplicateHandle(GetCurrentProcess(), threads_[i].Get(), GetCurrentProcess(), &copy, SYNCHRONIZE,
                                    FALSE, 0))
                    waited.emplace_back(copy);
            }
        }
        DWORD remaining = INFINITE;
        if (timeout != INFINITE) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= timeout)
                return false;
            remaining = timeout - elapsed;
        }
        if (waited.empty())
            return false;  // the handles cannot be copied: nothing to wait on
        std::vector<HANDLE> handles;
        for (const ScopedHandle& handle : waited)
            handles.push_back(handle.Get());
        // Any one ending wakes the wait; the loop then looks at the rest.
        if (WaitServingMessages(handles.data(), static_cast<DWORD>(handles.size()), remaining) == WAIT_FAILED)
            return false;
    }
}
