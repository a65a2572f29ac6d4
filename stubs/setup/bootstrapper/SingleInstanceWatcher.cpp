#include "stubs/setup/bootstrapper/SingleInstanceWatcher.h"

#include "platform/core/ProcessWindow.h"
#include "platform/core/ThreadStart.h"

namespace {

constexpr DWORD kWatchIntervalMs = 200;
// The thread looks at the stop flag after every wait; a few intervals leave
// room for a signalled call that is still flashing.
constexpr DWORD kStopWaitMs = 5 * kWatchIntervalMs;

}  // namespace

SingleInstanceWatcher::~SingleInstanceWatcher() {
    StopWatching();
    event_.Close();
}

RcString SingleInstanceWatcher::MakeEventName(const RcString& fileId) {
    return RcString(L"Tarnwik_") + fileId;
}

bool SingleInstanceWatcher::Claim(const RcString& fileId) {
    // A watcher still waiting on the old handle would spin on a closed one.
    StopWatching();
    anotherInstance_ = false;
    event_.Reset(CreateEventW(nullptr, FALSE, FALSE, MakeEventName(fileId)));
    if (!event_)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        anotherInstance_ = true;
        SetEvent(event_.Get());
        return true;
    }
    InterlockedExchange(&stop_, 0);
    thread_.Reset(StartThread(&SingleInstanceWatcher::ThreadProc, this));
    return true;
}

bool SingleInstanceWatcher::OnSignalled() {
    HWND window = FindProcessWindow(GetCurrentProcessId());
    if (!window)
        return false;
    FlashWindowCompat(window);
    return true;
}

void SingleInstanceWatcher::StopWatching() {
    InterlockedExchange(&stop_, 1);
    if (!thread_)
        return;
    // Waiting keeps OnSignalled from running on a destroyed object; the wait
    // is bounded because a signalled call may be stuck on a hung window.
    if (static_cast<DWORD>(InterlockedCompareExchange(&threadId_, 0, 0)) != GetCurrentThreadId())
        WaitForSingleObject(thread_.Get(), kStopWaitMs);
    thread_.Close();
    InterlockedExchange(&threadId_, 0);
}

DWORD WINAPI SingleInstanceWatcher::ThreadProc(void* parameter) {
    auto* self = static_cast<SingleInstanceWatcher*>(parameter);
    InterlockedExchange(&self->threadId_, static_cast<LONG>(GetCurrentThreadId()));
    HANDLE event = self->event_.Get();
    for (;;) {
        DWORD wait = WaitForSingleObject(event, kWatchIntervalMs);
        if (InterlockedCompareExchange(&self->stop_, 0, 0) != 0 || wait == WAIT_FAILED)
            break;
        if (wait != WAIT_OBJECT_0)
            continue;
        try {
            self->OnSignalled();
        } catch (...) {
            // Nothing on this thread can report it; the next signal still counts.
        }
    }
    return 0;
}
