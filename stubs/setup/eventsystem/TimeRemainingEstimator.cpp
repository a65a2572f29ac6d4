/*
 * Estimates the seconds left from the ticks done per second worked, and decides whether the figure
 * is worth reporting. Reset must come first, as Update measures from start_.
 */
#include "stubs/setup/eventsystem/TimeRemainingEstimator.h"

void TimeRemainingEstimator::Reset(uint32_t total, int64_t now) {
    total_ = total;
    done_ = 0;
    waitedSeconds_ = 0;
    start_ = now;
}

bool TimeRemainingEstimator::Update(int64_t now, uint32_t& seconds) {
    const int64_t elapsed = (now - start_) - waitedSeconds_;
    // A clock that went back before the reset gives no rate rather than a huge one.
    if (elapsed <= 0) return false;
    const double rate = static_cast<double>(static_cast<uint64_t>(done_) / static_cast<uint64_t>(elapsed));
    if (rate <= 0.0001) return false;
    // More ticks done than expected gives 0 left, not an unsigned wrap.
    const uint32_t remaining = done_ < total_ ? total_ - done_ : 0;
    const uint32_t estimate = static_cast<uint32_t>(remaining / rate);

    // With 90 as the lowest so far, 80 is reported at once, while 95 has to wait until two seconds
    // after the last report.
    if (!shown_) {
        if (estimate <= 60) return false;
    } else if (estimate >= lowestEstimate_) {
        if (now < lastEstimateTime_ || now - lastEstimateTime_ < 2) return false;
    }
    if (!shown_ || estimate < lowestEstimate_) lowestEstimate_ = estimate;
    lastEstimateTime_ = now;
    shown_ = true;
    seconds = estimate;
    return true;
}
