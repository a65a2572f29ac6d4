#include "stubs/setup/eventsystem/TimeRemainingEstimator.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kStart = 1700000000;

// 6600 ticks expected, 600 done after 10 s: 60 ticks a second, 100 s left.
TimeRemainingEstimator StartedEstimator() {
    TimeRemainingEstimator estimator;
    estimator.Reset(6600, kStart);
    estimator.AddDone(600);
    return estimator;
}

}  // namespace

TEST(TimeRemainingEstimatorTest, FirstEstimateFromRateOfDoneTicks) {
    TimeRemainingEstimator estimator = StartedEstimator();
    uint32_t seconds = 0;
    ASSERT_TRUE(estimator.Update(kStart + 10, seconds));
    EXPECT_EQ(100u, seconds);
    EXPECT_TRUE(estimator.IsShown());
}

TEST(TimeRemainingEstimatorTest, WaitedSecondsAreLeftOutOfTheRate) {
    TimeRemainingEstimator estimator = StartedEstimator();
    estimator.AddWaited(5);
    uint32_t seconds = 0;
    ASSERT_TRUE(estimator.Update(kStart + 15, seconds));
    EXPECT_EQ(100u, seconds);
}

TEST(TimeRemainingEstimatorTest, NothingBeforeAnyTimePassedOrAtSixtySeconds) {
    TimeRemainingEstimator estimator;
    estimator.Reset(1200, kStart);
    estimator.AddDone(600);
    uint32_t seconds = 0;
    EXPECT_FALSE(estimator.Update(kStart, seconds));        // no elapsed time: no rate
    EXPECT_FALSE(estimator.Update(kStart - 5, seconds));    // clock before the reset
    EXPECT_FALSE(estimator.Update(kStart + 10, seconds));   // exactly 60 s left
    EXPECT_FALSE(estimator.IsShown());
}

TEST(TimeRemainingEstimatorTest, HigherEstimatesWaitTwoSecondsLowerOnesDoNot) {
    TimeRemainingEstimator estimator = StartedEstimator();
    uint32_t seconds = 0;
    ASSERT_TRUE(estimator.Update(kStart + 10, seconds));  // 100

    // 6600 total, 600 done at 12 s: rate 50, 120 s left; only 2 s after the last.
    estimator.Reset(6600, kStart);
    estimator.AddDone(600);
    EXPECT_TRUE(estimator.Update(kStart + 12, seconds));
    EXPECT_EQ(120u, seconds);
    EXPECT_FALSE(estimator.Update(kStart + 13, seconds));  // 1 s later, still not lower than 100
    EXPECT_FALSE(estimator.Update(kStart + 11, seconds));  // clock went backwards

    // 6600 total, 1200 done at 13 s: rate 92, 58 s left: lower, at once.
    estimator.AddDone(600);
    ASSERT_TRUE(estimator.Update(kStart + 13, seconds));
    EXPECT_EQ(58u, seconds);
}
