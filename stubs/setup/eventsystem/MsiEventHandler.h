#pragma once
// Carries out the control events that change installer state: feature
// selections (Remove, Reinstall, AddLocal), ReinstallMode, SetTargetPath
// (queued for the installer thread as TwSchPostAction) and SetProperty with
// its twin 5048, including the pseudo-properties that are commands to the
// user interface (TwRefreshDlg, TwRefreshCost, TwDlgWeight, TwDlgHeight,
// TwGifCommand; none of them is stored). 5045 starts the progress monitor or
// the install-log summary that an EventMapping row asks for.
//
// OnEvent runs on the publishing thread; only the creation of the monitor and
// the log summary takes a lock. Exceptions pass to the publisher.
#include <windows.h>
#include <memory>
#include <string>

#include "stubs/setup/eventsystem/EventSubscriber.h"

class EventDispatcher;
class InstallLogGenerator;
class InstallMonitor;
class MsiDbSupport;

class MsiEventHandler : public EventSubscriber {
public:
    // Both borrowed; they must outlive the handler.
    MsiEventHandler(MsiDbSupport* db, EventDispatcher* dispatcher);
    // Unsubscribes itself, the monitor and the log summary from the
    // dispatcher it was built with, and stops the monitor's thread before the
    // two are deleted.
    ~MsiEventHandler() override;
    MsiEventHandler(const MsiEventHandler&) = delete;
    MsiEventHandler& operator=(const MsiEventHandler&) = delete;

    // 2004, 2006, 2025: OnFeatureListEvent; 2005: REINSTALLMODE := Arg1;
    // 2009: publishes 5025 (Arg1 the folder, Param1 2009) and answers that;
    // 5005, 5048: OnSetProperty; 5045: StartFeed; others false.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"MsiEventHandler"; }

    // Arg1 the name, Arg2 the value (formatted in the session for 5005, as it
    // stands for 5048). An unchanged value answers true and publishes
    // nothing; a changed one is set and TwPropertyChanged (Arg1 the name,
    // Arg2 the old value) published. False for an empty name or a value the
    // session refused. Pseudo-properties answer as their command does.
    bool OnSetProperty(const Event& event);
    // Arg1 "ALL" (any case: every Feature row) or a comma list (empty pieces
    // kept, each trimmed): publishes 5016 per feature with Param3 the state
    // (Remove 2, AddLocal 3, Reinstall the installed state; a feature whose
    // state the session does not know is skipped), then sets REMOVE,
    // ADDLOCAL or REINSTALL to Arg1 as given. False for an empty Arg1.
    bool OnFeatureListEvent(const Event& event);
    // Arg1 "TwGlobalProgress": the run's one InstallMonitor (session of the
    // adapter, start sequence 1280) is made, subscribed and started;
    // "TwInstallTextLog" / "TwInstallDataLog": the one InstallLogGenerator is
    // made, reads its settings and is subscribed, with that output switched
    // on. True when the object
    // is there (made now or before); false for another Arg1, without a
    // session adapter, or when the monitor's thread cannot start.
    bool StartFeed(const Event& event);
    // Null until StartFeed made them.
    InstallMonitor* GetInstallMonitor() const { return monitor_.get(); }
    InstallLogGenerator* GetInstallLogGenerator() const { return logGenerator_.get(); }

protected:
    const EventId* GetEventIds() const override;

private:
    bool Publish(const Event& event);
    bool SetProperty(const std::wstring& name, const std::wstring& value);
    bool RunPseudoProperty(const Event& event, bool& answer);
    // state -1: the feature's installed state.
    void RequestFeatureState(int state, const std::wstring& feature);
    // 5045: make the object once, under feedLock_.
    bool StartInstallMonitor();
    bool StartInstallLog(bool textOutput);

    MsiDbSupport* db_;
    EventDispatcher* dispatcher_;
    // Two mappings may ask from two publishing threads at once.
    CRITICAL_SECTION feedLock_;
    std::unique_ptr<InstallMonitor> monitor_;
    std::unique_ptr<InstallLogGenerator> logGenerator_;
};
