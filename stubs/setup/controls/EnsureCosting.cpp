#include "stubs/setup/controls/EnsureCosting.h"

#include "platform/core/Holders.h"
#include "platform/ui/WaitServingMessages.h"
#include "stubs/setup/eventsystem/Event.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include <windows.h>
#include <process.h>
#include <exception>

namespace {

const wchar_t kCostingCompleteProperty[] = L"CostingComplete";

void PublishCostingEvents(EventDispatcher& dispatcher) {
    dispatcher.Publish(Event(EventIds::FilesInUseAutoIgnore, 1));
    dispatcher.Publish(Event(EventIds::DoAction, L"InstallValidate", L""));
    dispatcher.Publish(Event(EventIds::FilesInUseAutoIgnore, 0));
    dispatcher.Publish(Event(EventIds::CostsChanged));
}

struct WorkerState {
    EventDispatcher* dispatcher;
    std::exception_ptr error;
};

unsigned __stdcall PublishOnWorker(void* parameter) {
    WorkerState* state = static_cast<WorkerState*>(parameter);
    // The boundary hands every exception to the waiting caller, whose own
    // catch site presents it: nothing is lost and nothing crosses the
    // thread's start frame.
    try {
        PublishCostingEvents(*state->dispatcher);
    } catch (...) {
        state->error = std::current_exception();
    }
    return 0;
}

BOOL CALLBACK NoteWindow(HWND, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

}  // namespace

bool CallingThreadOwnsWindows() {
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), &NoteWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

void EnsureCosting(MsiDbSupport* db, EventDispatcher* dispatcher) {
    if (!db || !dispatcher)
        return;
    if (db->GetProperty(kCostingCompleteProperty) == L"1")
        return;
    if (!CallingThreadOwnsWindows()) {
        PublishCostingEvents(*dispatcher);
        return;
    }
    // The installer thread sends to this thread's windows (mapped texts,
    // the dialog) while the action runs: a plain wait here deadlocks.
    WorkerState state{dispatcher, nullptr};
    ScopedHandle worker(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &PublishOnWorker, &state, 0, nullptr)));
    if (!worker.IsValid()) {
        PublishCostingEvents(*dispatcher);
        return;
    }
    const HANDLE handles[] = {worker.Get()};
    if (WaitServingMessages(handles, 1, INFINITE) == WAIT_FAILED)
        WaitForSingleObject(worker.Get(), INFINITE);
    if (state.error)
        std::rethrow_exception(state.error);
}
