#pragma once
// The bridge between the installer thread and the thread that hosts the
// native user interface. The dialog engine is not part of the program yet:
// the bridge subscribes to its events and answers none of them, so a run
// shows no dialog of its own.
#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"

class EventDispatcher;
class MsiDbSupport;

class NativeUiBridge : public EventSubscriber {
public:
    // dispatcher and dbSupport are not owned and outlive the bridge.
    NativeUiBridge(EventDispatcher* dispatcher, MsiDbSupport* dbSupport);
    ~NativeUiBridge() override;
    NativeUiBridge(const NativeUiBridge&) = delete;
    NativeUiBridge& operator=(const NativeUiBridge&) = delete;

    // Runs the native UI on the calling thread until it ends. Returns at once
    // while there is no dialog engine.
    void RunUi();
    // Closes the UI-ready event and the bridge's own UI thread handle.
    void CloseHandles();

    // Not handled (false) for every event.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"NativeUiBridge"; }

protected:
    const EventId* GetEventIds() const override;

private:
    EventDispatcher* dispatcher_;
    MsiDbSupport* dbSupport_;
    ScopedHandle uiReadyEvent_;
    ScopedHandle uiThread_;
};
