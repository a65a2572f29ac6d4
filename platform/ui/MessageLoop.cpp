/*
 * Pumps one thread's messages: each is offered to the filters, dispatched if none takes it, and
 * then decides whether the next empty queue triggers an idle step. Both hook lists are walked by
 * index while walking_ counts the walks in progress, nested ones included. Removal uses that count
 * to choose between emptying a slot and erasing it, and Compact clears the emptied slots after the
 * outermost walk.
 */
#include "platform/ui/MessageLoop.h"

#include "platform/core/ExceptionPresenter.h"

#include <algorithm>

namespace {

// WM_SYSTIMER: the caret blink.
constexpr UINT kSystemTimerMessage = 0x0118;

template <typename T>
bool AddTo(std::vector<T*>& list, T* entry) {
    // Holding a pointer at most once lets RemoveFrom stop at the first match.
    if (!entry || std::find(list.begin(), list.end(), entry) != list.end())
        return false;
    list.push_back(entry);
    return true;
}

template <typename T>
bool RemoveFrom(std::vector<T*>& list, T* entry, bool walking) {
    auto found = std::find(list.begin(), list.end(), entry);
    // Null needs its own test: during a walk the list may hold emptied slots, which a search for
    // null would find.
    if (!entry || found == list.end())
        return false;
    if (walking)
        *found = nullptr;  // the walk's indices stay valid
    else
        list.erase(found);
    return true;
}

// Counts a walk over the lists for its whole length, exceptions included.
class WalkScope {
public:
    explicit WalkScope(int& walking) : walking_(walking) { ++walking_; }
    ~WalkScope() { --walking_; }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    int& walking_;
};

}  // namespace

bool MessageLoop::AddMessageFilter(MessageFilter* filter) { return AddTo(filters_, filter); }

bool MessageLoop::RemoveMessageFilter(MessageFilter* filter) { return RemoveFrom(filters_, filter, walking_ > 0); }

bool MessageLoop::AddIdleHandler(IdleHandler* handler) { return AddTo(idleHandlers_, handler); }

bool MessageLoop::RemoveIdleHandler(IdleHandler* handler) {
    return RemoveFrom(idleHandlers_, handler, walking_ > 0);
}

int MessageLoop::Run() {
    bool idleArmed = true;
    MSG message = {};
    for (;;) {
        // The peek leaves the message in the queue for GetMessageW. Disarming after OnIdle lets
        // the thread block there instead of repeating the idle step.
        if (idleArmed && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            OnIdle();
            idleArmed = false;
        }
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1)
            continue;
        if (!got)
            return static_cast<int>(message.wParam);
        if (!PreTranslateMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (RearmsIdle(message))
            idleArmed = true;
    }
}

bool MessageLoop::PreTranslateMessage(MSG* message) {
    bool taken = false;
    {
        WalkScope walk(walking_);
        // Filters added meanwhile sit above the start index: they see the next message.
        for (size_t i = filters_.size(); i-- > 0 && !taken;) {
            MessageFilter* filter = filters_[i];
            if (!filter)
                continue;
            bool failed = true;
            try {
                taken = filter->PreTranslateMessage(message);
                failed = false;
            }
            TW_CATCH_AND_PRESENT(message->hwnd)
            if (failed)
                taken = true;
        }
    }
    // The scope above has to end first, or walking_ would still be positive and Compact would do
    // nothing.
    Compact();
    return taken;
}

bool MessageLoop::OnIdle() {
    {
        WalkScope walk(walking_);
        // Handlers added meanwhile wait for the next idle step.
        const size_t count = idleHandlers_.size();
        // An index survives the reallocation when a handler adds another one; an iterator would
        // not.
        for (size_t i = 0; i < count; ++i) {
            IdleHandler* handler = idleHandlers_[i];
            if (!handler)
                continue;
            try {
                handler->OnIdle();
            }
            TW_CATCH_AND_PRESENT(nullptr)
        }
    }
    Compact();
    return false;
}

bool MessageLoop::RearmsIdle(const MSG& message) {
    switch (message.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case kSystemTimerMessage:
        // A handler that invalidates a window brings on a WM_PAINT; if that armed the step again,
        // each idle step could cause the next.
        return false;
    default:
        return true;
    }
}

void MessageLoop::Compact() {
    if (walking_ > 0)
        return;
    filters_.erase(std::remove(filters_.begin(), filters_.end(), nullptr), filters_.end());
    idleHandlers_.erase(std::remove(idleHandlers_.begin(), idleHandlers_.end(), nullptr), idleHandlers_.end());
}
