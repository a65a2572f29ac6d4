#pragma once
// Mapping attribute "TimeRemaining": turns the event's Arg1 (seconds, decimal)
// into the UIText "TimeRemaining" format text with field 1 the whole minutes
// (only above 60 s) and field 2 the seconds modulo 60 (only below 180 s);
// the format text's optional groups drop the fields left empty. The control
// gets the formatted text as Arg1 of an event with the same id
// (OnMappedEvent).
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include <cstdint>

class MsiDbSupport;
class NativeControl;

class TimeRemainingEventHandler : public EventSubscriber {
public:
    // Neither is owned.
    TimeRemainingEventHandler(MsiDbSupport* dbSupport, NativeControl* control)
        : dbSupport_(dbSupport), control_(control) {}

    // True.
    bool OnEvent(const Event& event) override;
    void Unsubscribe(EventDispatcher*) override {}
    void Subscribe(EventDispatcher*) override {}
    std::wstring GetName() const override { return L"TimeRemainingEventHandler"; }

    // The text shown for that many seconds; empty when the UIText entry is.
    std::wstring FormatSeconds(uint32_t seconds);

private:
    MsiDbSupport* dbSupport_;
    NativeControl* control_;
};
