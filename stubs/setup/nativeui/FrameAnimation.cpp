/*
 * Steps a frame number between 0 and a last frame on ticks from a borrowed timer. Play starts the
 * timer, each tick is expected to call Step, and the listener hears of start, frame and stop.
 */
#include "stubs/setup/nativeui/FrameAnimation.h"

FrameAnimation::FrameAnimation(int frameRate, int lastFrame, bool loop, FrameAnimationTimer* timer,
                               FrameAnimationListener* listener)
    : timer_(timer), lastFrame_(lastFrame < 0 ? 0 : lastFrame), listener_(listener), loop_(loop) {
    SetFrameRate(frameRate);
}

// Stops the timer directly instead of calling Stop, so the listener gets no OnStop.
FrameAnimation::~FrameAnimation() {
    // The host's timer carries this address: it must not tick after us.
    if (running_)
        StopTimer();
}

// A running timer keeps its old interval until the next Play.
void FrameAnimation::SetFrameRate(int frameRate) {
    // 1000 / 0 would divide by zero, a negative rate give a huge interval.
    frameRate_ = frameRate > 0 ? frameRate : kDefaultFrameRate;
}

void FrameAnimation::SetCurrentFrame(int frame) {
    currentFrame_ = frame < 0 ? 0 : (frame > lastFrame_ ? lastFrame_ : frame);
}

UINT FrameAnimation::GetInterval() const {
    // Whole milliseconds: 30 frames give 33; rates above 1000 give 0, raised to 1.
    const int interval = 1000 / frameRate_;
    return interval > 0 ? static_cast<UINT>(interval) : 1u;
}

void FrameAnimation::StopTimer() {
    if (timer_)
        timer_->Stop(this);
}

void FrameAnimation::Stop() {
    if (!running_)
        return;
    StopTimer();
    // Cleared before the listener is called, so a nested Stop does nothing. True means
    // interrupted, false in Step means finished.
    running_ = false;
    if (listener_)
        listener_->OnStop(this, true);
}

void FrameAnimation::Play(int direction) {
    Stop();
    if (direction > 0 && currentFrame_ >= lastFrame_)
        currentFrame_ = 0;
    else if (direction < 0 && currentFrame_ <= 0)
        currentFrame_ = lastFrame_;
    direction_ = direction;
    running_ = true;
    if (timer_)
        timer_->Start(GetInterval(), this);
    if (listener_)
        listener_->OnStart(this);
}

void FrameAnimation::PlayForward() { Play(1); }

void FrameAnimation::PlayBackward() { Play(-1); }

void FrameAnimation::Step() {
    if (!running_)
        return;
    // The end is noticed one tick late: from 0 with last frame 2, ticks show 1 and 2, and the
    // third ends.
    const bool atEnd = direction_ > 0 ? currentFrame_ >= lastFrame_ : currentFrame_ <= 0;
    if (atEnd) {
        if (!loop_) {
            StopTimer();
            running_ = false;
            if (listener_)
                listener_->OnStop(this, false);
            return;
        }
        // Backward wraps to the last frame: wrapping to 0 and stepping back
        // would leave the range.
        currentFrame_ = direction_ > 0 ? 0 : lastFrame_;
    }
    currentFrame_ += direction_;
    if (currentFrame_ < 0)
        currentFrame_ = 0;
    else if (currentFrame_ > lastFrame_)
        currentFrame_ = lastFrame_;
    if (listener_)
        listener_->OnFrame(this);
}
