/*
 * Chooses between a direct call and a worker thread by whether the caller owns windows. On the
 * worker path a Publication on the caller's stack carries the pointers in and the answer back, and
 * the thread's end marks the answer as final.
 */
#include "stubs/setup/controls/PublishServingMessages.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/Holders.h"
#include "platform/ui/WaitServingMessages.h"
#include "stubs/setup/controls/EnsureCosting.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"

namespace {

// Both pointers are borrowed. The worker writes answer and the caller reads it after the thread
// has ended, so no lock is needed.
struct Publication {
    EventDispatcher* dispatcher;
    const Event* event;
    bool answer = false;
};

DWORD WINAPI PublishThread(void* parameter) {
    auto* publication = static_cast<Publication*>(parameter);
    try {
        publication->answer = publication->dispatcher->Publish(*publication->event);
    }
    TW_CATCH_AND_PRESENT(nullptr)
    return 0;
}

}  // namespace

bool PublishServingMessages(EventDispatcher* dispatcher, const Event& event) {
    if (!dispatcher)
        return false;
    if (!CallingThreadOwnsWindows())
        return dispatcher->Publish(event);
    Publication publication{dispatcher, &event};
    ScopedHandle thread(CreateThread(nullptr, 0, PublishThread, &publication, 0, nullptr));
    if (!thread.IsValid())
        return dispatcher->Publish(event);
    const HANDLE handles[] = {thread.Get()};
    // The publication borrows this frame: the wait has no time-out.
    if (WaitServingMessages(handles, 1, INFINITE) == WAIT_FAILED)
        WaitForSingleObject(thread.Get(), INFINITE);
    return publication.answer;
}
