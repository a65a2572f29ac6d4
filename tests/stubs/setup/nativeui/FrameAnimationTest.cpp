// FrameAnimation against a fake timer and listener that write down what
// happens, one line per event.
#include "stubs/setup/nativeui/FrameAnimation.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks the exact order of calls an animation makes, without a real clock. One Recorder acts as
// both timer and listener, so timer calls and notifications land in a single list and can be
// compared in sequence. Start remembers the animation in running, Tick then calls Step in place of
// timer ticks, and Stop clears the pointer and so ends the ticking. The recorder has to outlive
// the animation, because destroying a running animation still calls Stop on its timer; the tests
// therefore declare the recorder first.
class Recorder : public FrameAnimationTimer, public FrameAnimationListener {
public:
    void Start(UINT intervalMs, FrameAnimation* animation) override {
        events.push_back("start " + std::to_string(intervalMs));
        running = animation;
    }
    void Stop(FrameAnimation* animation) override {
        events.push_back("stop");
        // A stop from an animation other than the last one started is logged but leaves the
        // current one ticking.
        if (running == animation)
            running = nullptr;
    }
    void OnStart(FrameAnimation* animation) override { events.push_back("OnStart " + Frame(animation)); }
    void OnFrame(FrameAnimation* animation) override { events.push_back(Frame(animation)); }
    void OnStop(FrameAnimation* animation, bool interrupted) override {
        events.push_back(std::string(interrupted ? "OnStop interrupted " : "OnStop ") + Frame(animation));
    }

    // Ticks the timer n times while it runs.
    void Tick(FrameAnimation& animation, int n) {
        // running is tested before each step because Step may lead to Stop. A test can so ask for
        // more ticks than the run needs, such as 10 for three frames.
        for (int i = 0; i < n && running; ++i)
            animation.Step();
    }

    std::vector<std::string> events;
    FrameAnimation* running = nullptr;

private:
    // Read at the moment of the callback, so each line shows the frame the listener would see.
    static std::string Frame(FrameAnimation* animation) { return std::to_string(animation->GetCurrentFrame()); }
};

using Events = std::vector<std::string>;

}  // namespace

TEST(FrameAnimation, RunsForwardToTheLastFrameAndStops) {
    Recorder recorder;
    FrameAnimation animation(35, 3, false, &recorder, &recorder);
    animation.PlayForward();
    EXPECT_TRUE(animation.IsRunning());
    recorder.Tick(animation, 10);
    // 1000 / 35 in whole milliseconds is 28. The timer is stopped before the listener hears
    // OnStop.
    EXPECT_EQ((Events{"start 28", "OnStart 0", "1", "2", "3", "stop", "OnStop 3"}), recorder.events);
    EXPECT_FALSE(animation.IsRunning());
    EXPECT_EQ(3, animation.GetCurrentFrame());
}

TEST(FrameAnimation, BackwardFromZeroStartsAtTheLastFrame) {
    Recorder recorder;
    FrameAnimation animation(10, 2, false, &recorder, &recorder);
    animation.PlayBackward();
    recorder.Tick(animation, 10);
    // The jump from frame 0 to frame 2 is done before OnStart, so the first step already gives 1.
    EXPECT_EQ((Events{"start 100", "OnStart 2", "1", "0", "stop", "OnStop 0"}), recorder.events);
    // The direction survives the end of the run.
    EXPECT_EQ(-1, animation.GetDirection());
}

TEST(FrameAnimation, ANewPlayInterruptsAndTurnsAround) {
    Recorder recorder;
    FrameAnimation animation(35, 12, false, &recorder, &recorder);
    animation.PlayForward();
    recorder.Tick(animation, 4);
    animation.PlayBackward();  // half-way: back from frame 4, not from the end
    recorder.Tick(animation, 2);
    // The first run ends completely, with stop and OnStop, before the second start. Both report
    // frame 4, so the turn skips nothing.
    EXPECT_EQ((Events{"start 28", "OnStart 0", "1", "2", "3", "4", "stop", "OnStop interrupted 4", "start 28",
                      "OnStart 4", "3", "2"}),
              recorder.events);
    recorder.events.clear();
    animation.Stop();
    animation.Stop();  // idle: nothing
    animation.Step();  // a tick queued before the stop: nothing
    EXPECT_EQ((Events{"stop", "OnStop interrupted 2"}), recorder.events);
}

TEST(FrameAnimation, AtTheLastFramePlayForwardStartsAgainFromZero) {
    Recorder recorder;
    FrameAnimation animation(35, 2, false, &recorder, &recorder);
    animation.SetCurrentFrame(2);
    animation.PlayForward();
    EXPECT_EQ(0, animation.GetCurrentFrame());
    // 99 is cut to the last frame, 2, also while the animation runs.
    animation.SetCurrentFrame(99);
    EXPECT_EQ(2, animation.GetCurrentFrame());
}

TEST(FrameAnimation, LoopingWrapsAndKeepsRunning) {
    Recorder recorder;
    FrameAnimation forward(35, 2, true, &recorder, &recorder);
    forward.PlayForward();
    recorder.Tick(forward, 5);
    // After the last frame comes 1, not 0: frame 0 shows only at the start of a forward loop.
    EXPECT_EQ((Events{"start 28", "OnStart 0", "1", "2", "1", "2", "1"}), recorder.events);
    EXPECT_TRUE(forward.IsRunning());
    // Ends the first loop before the list is cleared, so its stop lines stay out of the second
    // half.
    forward.Stop();

    recorder.events.clear();
    FrameAnimation backward(35, 2, true, &recorder, &recorder);
    backward.PlayBackward();
    recorder.Tick(backward, 4);
    // Never below frame 0.
    EXPECT_EQ((Events{"start 28", "OnStart 2", "1", "0", "1", "0"}), recorder.events);
}

TEST(FrameAnimation, RatesOfZeroOrLessRunAt35FramesASecond) {
    struct Case {
        int rate;
        int effective;
        // 1000 / effective in whole milliseconds, but at least 1: for 2000 the division gives 0.
        UINT interval;
    } cases[] = {{0, 35, 28}, {-5, 35, 28}, {35, 35, 28}, {10, 10, 100}, {1, 1, 1000}, {2000, 2000, 1}};
    for (const Case& c : cases) {
        Recorder recorder;
        FrameAnimation animation(c.rate, 8, false, &recorder, &recorder);
        EXPECT_EQ(c.effective, animation.GetFrameRate()) << c.rate;
        EXPECT_EQ(c.interval, animation.GetInterval()) << c.rate;
        animation.PlayForward();
        EXPECT_EQ("start " + std::to_string(c.interval), recorder.events.front()) << c.rate;
        // The setter must apply the same fallback as the constructor.
        animation.SetFrameRate(c.rate);
        EXPECT_EQ(c.effective, animation.GetFrameRate());
    }
}

TEST(FrameAnimation, WorksWithoutTimerOrListenerAndStopsItsTimerWhenDestroyed) {
    FrameAnimation bare(35, 1, false);
    bare.PlayForward();
    bare.Step();
    bare.Step();
    EXPECT_FALSE(bare.IsRunning());

    Recorder recorder;
    {
        FrameAnimation animation(35, 5, false, &recorder, &recorder);
        animation.PlayForward();
        // Leaves only what the destructor causes.
        recorder.events.clear();
    }
    // The host's timer must not tick a freed animation; the listener is not told.
    EXPECT_EQ((Events{"stop"}), recorder.events);
    EXPECT_EQ(nullptr, recorder.running);
}
