#include "stubs/setup/eventsystem/InstallMonitor.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/ThreadStart.h"
#include "platform/ui/WaitServingMessages.h"
#include "stubs/setup/eventsystem/EventId.h"

namespace {

const EventId kMonitorEventIds[] = {
    EventIds::ActionStarted, EventIds::ActionEnded,      EventIds::ActionStartMessage,
    EventIds::TwResetProgress, EventIds::TwProgressReport, 0,
};

}  // namespace

InstallMonitor::InstallMonitor(MSIHANDLE session, EventDispatcher* dispatcher, int sequenceStart)
    : session_(session), dispatcher_(dispatcher), sequenceStart_(sequenceStart) {}

InstallMonitor::~InstallMonitor() { Stop(); }

const EventId* InstallMonitor::GetEventIds() const { return kMonitorEventIds; }

bool InstallMonitor::Start() {
    if (thread_)
        return true;
    if (!stopEvent_)
        stopEvent_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopEvent_)
        return false;
    ResetEvent(stopEvent_.Get());
    thread_.Reset(StartThread(&InstallMonitor::EstimateThread, this));
    return static_cast<bool>(thread_);
}

void InstallMonitor::Stop() {
    if (!thread_)
        return;
    SetEvent(stopEvent_.Get());
    const HANDLE handles[] = {thread_.Get()};
    WaitServingMessages(handles, 1, INFINITE);
    thread_.Reset();
}

DWORD WINAPI InstallMonitor::EstimateThread(void* argument) {
    InstallMonitor* self = static_cast<InstallMonitor*>(argument);
    try {
        WaitForSingleObject(self->stopEvent_.Get(), INFINITE);
    }
    TW_CATCH_AND_PRESENT(nullptr)
    return 0;
}
