#pragma once
// The readable account of the installation (one line per significant
// action, optionally with its data lines), republished as TwInstallTextLog
// or TwInstallDataLog as it grows. Thin for now: it keeps its session
// adapter, dispatcher and the two output switches, and subscribes to its ids
// without taking any of them.
#include <string>

#include "stubs/setup/eventsystem/EventSubscriber.h"

class EventDispatcher;
class MsiDbSupport;

class InstallLogGenerator : public EventSubscriber {
public:
    // db and dispatcher are borrowed and must outlive the generator;
    // textOutput switches on the text log, otherwise the data log.
    InstallLogGenerator(MsiDbSupport* db, EventDispatcher* dispatcher, bool textOutput);
    ~InstallLogGenerator() override = default;
    InstallLogGenerator(const InstallLogGenerator&) = delete;
    InstallLogGenerator& operator=(const InstallLogGenerator&) = delete;

    // Takes nothing yet.
    bool OnEvent(const Event& event) override { return false; }
    std::wstring GetName() const override { return L"InstallLogGenerator"; }

    // Switches on one more output (both may be on).
    void EnableOutput(bool textOutput);
    bool HasTextOutput() const { return textOutput_; }
    bool HasDataOutput() const { return dataOutput_; }

protected:
    // 5038, 5039, 5040, 3003, 3004.
    const EventId* GetEventIds() const override;

private:
    MsiDbSupport* db_;
    EventDispatcher* dispatcher_;
    bool dataOutput_ = false;
    bool textOutput_ = false;
};
