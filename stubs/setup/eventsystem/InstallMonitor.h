#pragma once
// One progress bar for the whole run: the estimate of every action's cost
// and the tracking of the installer's progress through it. Thin for now: it
// keeps its session, dispatcher and start sequence, subscribes to its ids
// without taking any of them, and its estimate thread only waits to be
// stopped.
#include <windows.h>
#include <msi.h>
#include <string>

#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"

class EventDispatcher;

class InstallMonitor : public EventSubscriber {
public:
    // session and dispatcher are borrowed and must outlive the monitor; only
    // UI-sequence rows with a Sequence above sequenceStart are walked (1280).
    InstallMonitor(MSIHANDLE session, EventDispatcher* dispatcher, int sequenceStart);
    // Stops the thread (Stop). The owner unsubscribes first.
    ~InstallMonitor() override;
    InstallMonitor(const InstallMonitor&) = delete;
    InstallMonitor& operator=(const InstallMonitor&) = delete;

    // Takes nothing yet.
    bool OnEvent(const Event& event) override { return false; }
    std::wstring GetName() const override { return L"InstallMonitor"; }

    // Starts the estimate thread; true when it runs (also when it already
    // did), false when it could not be started.
    bool Start();
    // Tells the thread to end and waits for it, serving sent messages
    // meanwhile; nothing when no thread runs. May be called more than once.
    void Stop();
    // The running thread's handle (null when none runs); not owned by the caller.
    HANDLE GetThread() const { return thread_.Get(); }

    MSIHANDLE GetSession() const { return session_; }
    EventDispatcher* GetDispatcher() const { return dispatcher_; }
    int GetSequenceStart() const { return sequenceStart_; }

protected:
    // 5038, 5039, 5040, 5008, 5010.
    const EventId* GetEventIds() const override;

private:
    static DWORD WINAPI EstimateThread(void* argument);

    MSIHANDLE session_;
    EventDispatcher* dispatcher_;
    int sequenceStart_;
    ScopedHandle stopEvent_;
    ScopedHandle thread_;
};
