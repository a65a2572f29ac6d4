/*
 * Translates progress events into ranges and positions for one control's sink and the process-wide
 * taskbar progress. A reset or a 64-bit total sets the range and marks the handler started, which
 * relative reports and additions require. The sink itself holds the current position and maximum;
 * the handler keeps only direction, started state and the shift that 64-bit positions share with
 * their total.
 */
#include "stubs/setup/eventsystem/ProgressControlEventHandler.h"

#include "stubs/setup/eventsystem/ProgressSink.h"
#include "stubs/setup/eventsystem/TaskbarProgressInstance.h"
#include "stubs/setup/nativeui/TaskbarProgress.h"

namespace {

// The casts to uint32_t prevent sign extension: a Param2 of -1 fills the low half only and leaves
// the high half as Param1 gave it.
uint64_t Join64(const Event& event) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(event.Param1)) << 32) |
           static_cast<uint32_t>(event.Param2);
}

// Widened as unsigned, so a total with the top bit set does not become a huge 64-bit number.
ULONGLONG TaskbarTotal(int32_t total) { return static_cast<ULONGLONG>(static_cast<uint32_t>(total)); }

}  // namespace

uint8_t ProgressControlEventHandler::ShiftFor(uint64_t value) {
    if (value < (uint64_t(1) << 31))
        return 0;
    uint32_t high = static_cast<uint32_t>(value >> 32);
    if (high == 0)
        return 1;
    // For 2^32 the high half is 1, one bit long, so the shift is 2 and the result 2^30. The extra
    // bit keeps the result below 2^31, clear of the sign bit.
    uint8_t bits = 0;
    for (; high != 0; high >>= 1)
        ++bits;
    return static_cast<uint8_t>(bits + 1);
}

bool ProgressControlEventHandler::OnEvent(const Event& event) {
    if (!sink_)
        return false;
    switch (event.Id) {
    case EventIds::TwResetProgress:
        OnReset(event);
        break;
    case EventIds::TwProgressReport:
        OnReport(event);
        break;
    case EventIds::TwProgressAddition:
        OnAddition(event);
        break;
    case EventIds::GlobalProgressTotal:
        OnTotal64(event);
        break;
    case EventIds::GlobalProgressPosition:
        OnPosition64(event);
        break;
    // Only the taskbar state is cleared; the sink keeps its range and position.
    case EventIds::GlobalProgressEnd:
        GetTaskbarProgress().ClearState();
        break;
    default:
        break;
    }
    return true;
}

void ProgressControlEventHandler::OnReset(const Event& event) {
    sink_->SetRange(0, event.Param1);
    backward_ = event.Param2 == 1;
    const int32_t position = backward_ ? event.Param1 : 0;
    sink_->SetPos(position);
    started_ = true;
    TaskbarProgress& taskbar = GetTaskbarProgress();
    if (taskbar.IsDisabled())
        return;
    taskbar.SetTotal(TaskbarTotal(event.Param1));
    taskbar.SetValue(position);
    // No progress on the button until the next value.
    taskbar.ClearState();
}

void ProgressControlEventHandler::OnReport(const Event& event) {
    if (!started_)
        return;
    // Param1 is a step, not a position: after a backward reset to 100, a report of 30 gives 70.
    const int32_t position = backward_ ? sink_->GetPos() - event.Param1 : sink_->GetPos() + event.Param1;
    sink_->SetPos(position);
    TaskbarProgress& taskbar = GetTaskbarProgress();
    if (!taskbar.IsDisabled())
        taskbar.SetValue(position);
}

void ProgressControlEventHandler::OnAddition(const Event& event) {
    if (!started_)
        return;
    // GetRange(false) supplies the current maximum, so additions accumulate: 100 plus 50 gives
    // 150, with the position left alone.
    const int32_t maximum = sink_->GetRange(false) + event.Param1;
    sink_->SetRange(0, maximum);
    TaskbarProgress& taskbar = GetTaskbarProgress();
    if (!taskbar.IsDisabled())
        taskbar.SetTotal(TaskbarTotal(maximum));
}

void ProgressControlEventHandler::OnTotal64(const Event& event) {
    const uint64_t total = Join64(event);
    // Kept for OnPosition64, which must scale by the same amount to stay within this range.
    shift_ = ShiftFor(total);
    const int32_t shifted = static_cast<int32_t>(total >> shift_);
    sink_->SetRange(0, shifted);
    sink_->SetPos(0);
    started_ = true;
    TaskbarProgress& taskbar = GetTaskbarProgress();
    taskbar.SetTotal(TaskbarTotal(shifted));
    taskbar.SetValue(0);
}

void ProgressControlEventHandler::OnPosition64(const Event& event) {
    // Positions up to the total fit 32 bits once shifted like the total.
    const int32_t position = static_cast<int32_t>(Join64(event) >> shift_);
    // After the shift, small advances can give the same position; with a shift of 2, values 4 to 7
    // all become 1. Such repeats update neither sink nor taskbar.
    if (position == sink_->GetPos())
        return;
    sink_->SetPos(position);
    GetTaskbarProgress().SetValue(position);
}
