/*
 * Runs a test's work on a second thread while the calling one keeps answering its windows, and
 * empties the caller's message queue. An exception from the work is presented at the thread's
 * entry function.
 */
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/Holders.h"
#include "platform/core/ThreadStart.h"
#include "platform/ui/WaitServingMessages.h"

namespace {

DWORD WINAPI RunWork(void* argument) {
    try {
        (*static_cast<const std::function<void()>*>(argument))();
    }
    TW_CATCH_AND_PRESENT(nullptr)
    return 0;
}

}  // namespace

bool WhileServing(const std::function<void()>& work, DWORD timeout) {
    ScopedHandle thread(StartThread(&RunWork, const_cast<std::function<void()>*>(&work)));
    if (!thread)
        return false;
    HANDLE handle = thread.Get();
    if (WaitServingMessages(&handle, 1, timeout) == WAIT_OBJECT_0)
        return true;
    // The thread still uses work, which belongs to the caller, so it must end first.
    WaitServingMessages(&handle, 1, INFINITE);
    return false;
}

void DrainQueue() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}
