// The progress mapping handler on a sink over plain numbers: 32-bit resets,
// reports and additions, and 64-bit totals scaled to the bar's range.
#include "stubs/setup/eventsystem/ProgressControlEventHandler.h"
#include "stubs/setup/eventsystem/TaskbarProgressInstance.h"
#include "stubs/setup/nativeui/TaskbarProgress.h"
#include "tests/stubs/setup/eventsystem/FakeProgressSink.h"

#include <gtest/gtest.h>

namespace {

Event Progress(EventId id, int32_t param1, int32_t param2 = 0) {
    Event event(id);
    event.Param1 = param1;
    event.Param2 = param2;
    return event;
}

// The high half travels in Param1 and the low half in Param2. 6000000000 becomes 1 and 1705032704;
// 3000000000 becomes 0 and a negative Param2, so the handler must read the halves as unsigned.
Event Progress64(EventId id, uint64_t value) {
    return Progress(id, static_cast<int32_t>(value >> 32), static_cast<int32_t>(value & 0xFFFFFFFFu));
}

}  // namespace

TEST(ProgressControlEventHandlerTest, FollowsResetReportAndAdditionOnceStarted) {
    // The taskbar progress is shared by the tests, so each one releases it at the start and at the
    // end to keep totals and the disabled flag from carrying over.
    ReleaseTaskbarProgress();
    FakeProgressSink sink;
    ProgressControlEventHandler handler(&sink);
    // Reports and additions before any reset leave the bar alone.
    EXPECT_TRUE(handler.OnEvent(Progress(EventIds::TwProgressReport, 30)));
    handler.OnEvent(Progress(EventIds::TwProgressAddition, 50));
    EXPECT_EQ(0, sink.position);
    EXPECT_EQ(100, sink.maximum);
    EXPECT_EQ(0, sink.setPosCalls);

    // A second parameter of 1 makes the bar run backward: it starts full at 100, and a report of
    // 30 takes it down to 70.
    handler.OnEvent(Progress(EventIds::TwResetProgress, 100, 1));
    EXPECT_TRUE(handler.IsBackward());
    EXPECT_EQ(100, sink.maximum);
    EXPECT_EQ(100, sink.position);
    handler.OnEvent(Progress(EventIds::TwProgressReport, 30));
    EXPECT_EQ(70, sink.position);
    // An addition raises the maximum, 100 + 50 = 150, and the taskbar total with it.
    handler.OnEvent(Progress(EventIds::TwProgressAddition, 50));
    EXPECT_EQ(150, sink.maximum);
    EXPECT_EQ(150u, GetTaskbarProgress().GetTotal());

    // A second parameter of 2 runs forward again, from 0 up.
    handler.OnEvent(Progress(EventIds::TwResetProgress, 200, 2));
    EXPECT_FALSE(handler.IsBackward());
    EXPECT_EQ(0, sink.position);
    handler.OnEvent(Progress(EventIds::TwProgressReport, 30));
    EXPECT_EQ(30, sink.position);

    // A disabled taskbar progress no longer follows the 32-bit events.
    GetTaskbarProgress().SetDisabled(true);
    handler.OnEvent(Progress(EventIds::TwResetProgress, 500));
    EXPECT_EQ(500, sink.maximum);
    // Still the total of the reset before the taskbar was disabled, while the bar itself went to
    // 500.
    EXPECT_EQ(200u, GetTaskbarProgress().GetTotal());

    ProgressControlEventHandler without(nullptr);
    EXPECT_FALSE(without.OnEvent(Progress(EventIds::TwResetProgress, 100)));
    ReleaseTaskbarProgress();
}

TEST(ProgressControlEventHandlerTest, SixtyFourBitValuesAreShiftedToFitTheBar) {
    // The shift is the smallest that brings the value within 31 bits: 0x80000000 needs 1, 2^40
    // needs 10, and the largest value needs 33.
    const struct {
        uint64_t value;
        uint8_t shift;
    } shifts[] = {
        {0, 0}, {0x7FFFFFFFull, 0}, {0x80000000ull, 1}, {0xFFFFFFFFull, 1}, {0x100000000ull, 2},
        {6000000000ull, 2}, {1ull << 40, 10}, {~0ull, 33},
    };
    for (const auto& s : shifts) {
        EXPECT_EQ(s.shift, ProgressControlEventHandler::ShiftFor(s.value)) << s.value;
        EXPECT_LE(s.value >> s.shift, 0x7FFFFFFFull) << s.value;
    }

    ReleaseTaskbarProgress();
    // 64-bit progress moves the taskbar even while it is disabled.
    GetTaskbarProgress().SetDisabled(true);
    FakeProgressSink sink;
    // A position other than 0, so that the total event's return to 0 can be seen.
    sink.position = 9;
    ProgressControlEventHandler handler(&sink);
    // 6000000000 >> 2 = 1500000000, and later positions are scaled by the same shift.
    handler.OnEvent(Progress64(EventIds::GlobalProgressTotal, 6000000000ull));
    EXPECT_EQ(2, handler.GetShift());
    EXPECT_TRUE(handler.IsStarted());
    EXPECT_EQ(0, sink.minimum);
    EXPECT_EQ(1500000000, sink.maximum);
    EXPECT_EQ(0, sink.position);
    EXPECT_EQ(1500000000u, GetTaskbarProgress().GetTotal());

    handler.OnEvent(Progress64(EventIds::GlobalProgressPosition, 3000000000ull));
    EXPECT_EQ(750000000, sink.position);
    const int calls = sink.setPosCalls;
    // 3000000003 >> 2 is again 750000000, so the sink must not be called a second time.
    handler.OnEvent(Progress64(EventIds::GlobalProgressPosition, 3000000003ull));
    EXPECT_EQ(calls, sink.setPosCalls);
    EXPECT_TRUE(handler.OnEvent(Progress(EventIds::GlobalProgressEnd, 0)));
    EXPECT_EQ(750000000, sink.position);
    ReleaseTaskbarProgress();
}
