#pragma once
// A timer-driven frame stepper (hover fades, transitions, the marquee): the
// current frame runs from 0 to the last frame forward or back, one step per
// tick of a timer that someone else owns. UI thread only.
#include <windows.h>

class FrameAnimation;

// The timer a FrameAnimation runs on. The element host's timer uses the
// animation's address as the timer identifier and calls Step on WM_TIMER.
class FrameAnimationTimer {
public:
    virtual void Start(UINT intervalMs, FrameAnimation* animation) = 0;
    virtual void Stop(FrameAnimation* animation) = 0;

protected:
    ~FrameAnimationTimer() = default;
};

// Told of a run's start, of every frame and of its end.
class FrameAnimationListener {
public:
    virtual void OnStart(FrameAnimation* animation) = 0;
    virtual void OnFrame(FrameAnimation* animation) = 0;
    // interrupted: a new play, Stop or the destructor ended the run early.
    virtual void OnStop(FrameAnimation* animation, bool interrupted) = 0;

protected:
    ~FrameAnimationListener() = default;
};

class FrameAnimation {
public:
    // A rate of 0 or less runs at kDefaultFrameRate.
    static constexpr int kDefaultFrameRate = 35;

    // Idle at frame 0, direction forward. timer and listener are not owned;
    // either may be set later and must outlive their use.
    FrameAnimation(int frameRate, int lastFrame, bool loop, FrameAnimationTimer* timer = nullptr,
                   FrameAnimationListener* listener = nullptr);
    // Stops the timer of a running animation (the listener is not told).
    ~FrameAnimation();
    FrameAnimation(const FrameAnimation&) = delete;
    FrameAnimation& operator=(const FrameAnimation&) = delete;

    // Interrupts a running animation (timer stopped, OnStop(interrupted)),
    // goes back to frame 0 when at the last frame, and runs forward: the
    // timer started every 1000 / frame rate ms, OnStart.
    void PlayForward();
    // The same backward; frame 0 goes to the last frame first.
    void PlayBackward();
    // One timer tick. At the end of the run (forward at the last frame,
    // backward at 0): without looping the timer stops and OnStop(false);
    // with looping the frame wraps (forward to 0, backward to the last frame)
    // and the step goes on. Then the frame moves by the direction and
    // OnFrame. Nothing while idle (a tick queued before the stop).
    void Step();
    // Ends a running animation where it is: timer stopped, OnStop(true).
    void Stop();

    void SetTimer(FrameAnimationTimer* timer) { timer_ = timer; }
    void SetListener(FrameAnimationListener* listener) { listener_ = listener; }
    void SetFrameRate(int frameRate);
    void SetLastFrame(int lastFrame) { lastFrame_ = lastFrame < 0 ? 0 : lastFrame; }
    void SetLoop(bool loop) { loop_ = loop; }
    // Places the animation on a frame (clamped to 0 .. last frame).
    void SetCurrentFrame(int frame);

    int GetFrameRate() const { return frameRate_; }
    // The timer interval, 1000 / frame rate (at least 1).
    UINT GetInterval() const;
    int GetLastFrame() const { return lastFrame_; }
    int GetCurrentFrame() const { return currentFrame_; }
    // +1 forward, -1 backward.
    int GetDirection() const { return direction_; }
    bool IsRunning() const { return running_; }
    bool IsLooping() const { return loop_; }

private:
    void Play(int direction);
    void StopTimer();

    FrameAnimationTimer* timer_;
    int direction_ = 1;
    int frameRate_ = kDefaultFrameRate;
    int lastFrame_;
    int currentFrame_ = 0;
    bool running_ = false;
    FrameAnimationListener* listener_;
    bool loop_;
};
