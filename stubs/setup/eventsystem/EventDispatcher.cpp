#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "platform/ui/WaitServingMessages.h"
#include "stubs/setup/eventsystem/EventNameTable.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace {

class LockGuard {
public:
    explicit LockGuard(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~LockGuard() { LeaveCriticalSection(&lock_); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
private:
    CRITICAL_SECTION& lock_;
};

uint32_t Fnv1a(const unsigned char* bytes, size_t count) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

// Most ids have a handful of subscribers: a publication on the progress path
// then copies its snapshot into a stack buffer instead of the heap.
constexpr size_t kInlineSnapshot = 16;

// Waiters for calls of other threads re-check at least at this pace: another
// waiter's reset of the shared event may swallow the wake-up meant for one.
constexpr DWORD kCallWaitSlice = 50;

}  // namespace

// Notes one OnEvent call as in flight (the caller holds the lock and has
// checked the subscription) and removes the note when the call ends, also by
// an exception.
class EventDispatcher::CallScope {
public:
    CallScope(EventDispatcher& dispatcher, EventId id, EventSubscriber* subscriber)
        : dispatcher_(dispatcher), call_{id, subscriber, GetCurrentThreadId()} {
        dispatcher_.callsInFlight_.push_back(call_);
    }
    ~CallScope() {
        LockGuard guard(dispatcher_.lock_);
        std::vector<CallInFlight>& calls = dispatcher_.callsInFlight_;
        // The innermost matching call of this thread is the one ending.
        for (auto at = calls.rbegin(); at != calls.rend(); ++at) {
            if (at->id == call_.id && at->subscriber == call_.subscriber && at->threadId == call_.threadId) {
                calls.erase(std::next(at).base());
                break;
            }
        }
        if (dispatcher_.waiters_ > 0)
            SetEvent(dispatcher_.callEnded_.Get());
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    EventDispatcher& dispatcher_;
    CallInFlight call_;
};

size_t EventDispatcher::NameHash::operator()(const std::wstring& name) const {
    uint32_t hash = 2166136261u;
    for (wchar_t ch : name) {
        unsigned char unit[2] = {static_cast<unsigned char>(ch & 0xFF), static_cast<unsigned char>((ch >> 8) & 0xFF)};
        hash = (hash ^ unit[0]) * 16777619u;
        hash = (hash ^ unit[1]) * 16777619u;
    }
    return hash;
}

size_t EventDispatcher::IdHash::operator()(EventId id) const {
    uint32_t value = static_cast<uint32_t>(id);
    unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return Fnv1a(bytes, 4);
}

EventDispatcher::EventDispatcher() : callEnded_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    InitializeCriticalSection(&lock_);
}

EventDispatcher::~EventDispatcher() {
    DeleteCriticalSection(&lock_);
}

void EventDispatcher::Subscribe(EventId id, EventSubscriber* subscriber) {
    if (!subscriber)
        return;
    LockGuard guard(lock_);
    std::vector<EventSubscriber*>& list = subscriberMap_[id];
    if (std::find(list.begin(), list.end(), subscriber) == list.end())
        list.push_back(subscriber);
}

void EventDispatcher::Unsubscribe(EventId id, EventSubscriber* subscriber) {
    {
        LockGuard guard(lock_);
        auto found = subscriberMap_.find(id);
        if (found != subscriberMap_.end()) {
            std::vector<EventSubscriber*>& list = found->second;
            auto at = std::find(list.begin(), list.end(), subscriber);
            if (at != list.end()) {
                list.erase(at);
                if (list.empty())
                    subscriberMap_.erase(found);
            }
        }
    }
    // Also when it was removed before: a call that started earlier may still run.
    WaitForCallsElsewhere(id, subscriber);
}

bool EventDispatcher::IsRunningElsewhere(EventId id, const EventSubscriber* subscriber) const {
    const DWORD self = GetCurrentThreadId();
    for (const CallInFlight& call : callsInFlight_)
        if (call.id == id && call.subscriber == subscriber && call.threadId != self)
            return true;
    return false;
}

void EventDispatcher::WaitForCallsElsewhere(EventId id, const EventSubscriber* subscriber) {
    for (;;) {
        {
            LockGuard guard(lock_);
            if (!IsRunningElsewhere(id, subscriber))
                return;
            // Reset under the lock: a call that ends after this check sets it again.
            ResetEvent(callEnded_.Get());
            ++waiters_;
        }
        const HANDLE ended = callEnded_.Get();
        WaitServingMessages(&ended, 1, kCallWaitSlice);
        LockGuard guard(lock_);
        --waiters_;
    }
}

bool EventDispatcher::IsSubscribed(EventId id, const EventSubscriber* subscriber) const {
    auto found = subscriberMap_.find(id);
    return found != subscriberMap_.end() &&
           std::find(found->second.begin(), found->second.end(), subscriber) != found->second.end();
}

bool EventDispatcher::HasSubscribers(EventId id) const {
    LockGuard guard(lock_);
    return subscriberMap_.count(id) != 0;
}

bool EventDispatcher::Publish(const Event& event) {
    // The subscribers of the moment are copied under the lock and called
    // without it, so that a subscriber may publish, subscribe or unsubscribe
    // (also on another thread) while it runs.
    std::array<EventSubscriber*, kInlineSnapshot> inlineSnapshot;
    std::vector<EventSubscriber*> heapSnapshot;
    EventSubscriber* const* snapshot = nullptr;
    size_t count = 0;
    {
        LockGuard guard(lock_);
        auto found = subscriberMap_.find(event.Id);
        if (found == subscriberMap_.end())
            return false;
        const std::vector<EventSubscriber*>& list = found->second;
        count = list.size();
        if (count <= kInlineSnapshot) {
            std::copy(list.begin(), list.end(), inlineSnapshot.begin());
            snapshot = inlineSnapshot.data();
        } else {
            heapSnapshot = list;
            snapshot = heapSnapshot.data();
        }
    }

    bool handled = false;
    for (size_t i = 0; i < count; ++i) {
        EventSubscriber* subscriber = snapshot[i];
        std::optional<CallScope> call;
        {
            // Checked and noted in one step: an Unsubscribe either sees this
            // call in flight or keeps it from starting.
            LockGuard guard(lock_);
            if (!IsSubscribed(event.Id, subscriber))
                continue;
            call.emplace(*this, event.Id, subscriber);
        }
        if (subscriber->OnEvent(event))
            handled = true;
    }
    return handled;
}

bool EventDispatcher::NameToId(const std::wstring& name, EventId& id, std::wstring& argument) {
    if (!name.empty() && name[0] == L'[') {
        id = EventIds::SetProperty;
        argument = name.size() > 2 ? name.substr(1, name.size() - 2) : std::wstring();
        return true;
    }
    LockGuard guard(lock_);
    auto found = nameMap_.find(name);
    if (found == nameMap_.end())
        return false;
    id = found->second;
    return true;
}

bool EventDispatcher::GetDerivedEvents(EventId id, std::vector<EventId>& ids) {
    ids.clear();
    switch (id) {
    case EventIds::SetProgress:
        ids = {EventIds::TwResetProgress, EventIds::TwProgressReport};
        return true;
    case EventIds::TwGlobalProgress:
        ids = {EventIds::GlobalProgressTotal, EventIds::GlobalProgressPosition, EventIds::GlobalProgressEnd};
        return true;
    default:
        return false;
    }
}

void EventDispatcher::AddName(const std::wstring& name, EventId id) {
    LockGuard guard(lock_);
    nameMap_.emplace(name, id);
}

void EventDispatcher::LoadEventNames() {
    for (const EventNameEntry* entry = EventNameTable; entry->name; ++entry)
        AddName(entry->name, entry->id);
}
