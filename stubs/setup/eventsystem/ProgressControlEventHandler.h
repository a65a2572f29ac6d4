#pragma once
// Mapping attribute "Progress" (and any SetProgress or TwGlobalProgress
// mapping): moves the control's ProgressSink and the process-wide taskbar
// progress.
//
// TwResetProgress sets the range 0..Param1 and starts at 0, or at Param1 when
// Param2 is 1 (backward); TwProgressReport moves by Param1 and
// TwProgressAddition widens the range, both only after a reset. 5041 and 5042
// carry unsigned 64-bit totals and positions (Param1 the high half): they are
// shifted right until the total fits a signed 32-bit range. While the taskbar
// progress is disabled (a second progress control exists) the 32-bit events
// leave the taskbar alone.
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include <cstdint>

class ProgressSink;

class ProgressControlEventHandler : public EventSubscriber {
public:
    // sink (not owned) may be null: the handler then ignores everything.
    explicit ProgressControlEventHandler(ProgressSink* sink) : sink_(sink) {}

    // False without a sink; true otherwise.
    bool OnEvent(const Event& event) override;
    void Unsubscribe(EventDispatcher*) override {}
    void Subscribe(EventDispatcher*) override {}
    std::wstring GetName() const override { return L"ProgressControlEventHandler"; }

    // How far a 64-bit value is shifted: 0 below 2^31, 1 when only the low
    // half is used, else the bit length of the high half plus 1.
    static uint8_t ShiftFor(uint64_t value);

    bool IsStarted() const { return started_; }
    bool IsBackward() const { return backward_; }
    uint8_t GetShift() const { return shift_; }

private:
    void OnReset(const Event& event);
    void OnReport(const Event& event);
    void OnAddition(const Event& event);
    void OnTotal64(const Event& event);
    void OnPosition64(const Event& event);

    ProgressSink* sink_;
    // Events of one handler come from one publishing thread at a time.
    bool started_ = false;
    bool backward_ = false;
    uint8_t shift_ = 0;
};
