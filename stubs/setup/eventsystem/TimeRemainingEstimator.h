#pragma once
// Progress ticks of one installer run and the estimate of the seconds left.
// Time is in whole seconds since the epoch; seconds spent waiting for the user
// are kept out of the rate. Not locked: used on the installer thread only.
#include <cstdint>

class TimeRemainingEstimator {
public:
    // Master reset: total ticks expected, nothing done, no waits, start now.
    void Reset(uint32_t total, int64_t now);
    void AddDone(uint32_t ticks) { done_ += ticks; }
    void AddTotal(uint32_t ticks) { total_ += ticks; }
    void AddWaited(int32_t seconds) { waitedSeconds_ += seconds; }

    // After a progress report: true with the seconds left when an estimate is
    // due. The first is due only above 60 s; later ones when lower than every
    // earlier one, or after 2 s or more since the last (never when the clock
    // went backwards).
    bool Update(int64_t now, uint32_t& seconds);

    uint32_t GetTotal() const { return total_; }
    uint32_t GetDone() const { return done_; }
    int32_t GetWaitedSeconds() const { return waitedSeconds_; }
    bool IsShown() const { return shown_; }

private:
    uint32_t total_ = 0;
    uint32_t done_ = 0;
    int32_t waitedSeconds_ = 0;
    int64_t start_ = 0;
    int64_t lastEstimateTime_ = 0;
    uint32_t lowestEstimate_ = 0;
    bool shown_ = false;
};
