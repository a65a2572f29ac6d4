#pragma once
// The animated-GIF player of a bitmap control: subclasses the control's
// STATIC window (other objects may subclass it too), paints the current frame
// on WM_PAINT and advances on its timer 1, timed against the clock of
// NativeUiSeams (a late tick skips frames instead of slowing down).
//
// Threads: Pause, Resume, Restart and Stop may come from any thread (the
// control's commands arrive on publisher threads); the run state is guarded
// by a critical section made in the constructor and the frame index is
// atomic. Painting and ticking happen on the window's thread. Not copied.
#include "platform/ui/WindowBase.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class AnimatedImage : public WindowBase {
public:
    // The timer identifier the player uses on its window.
    static constexpr UINT_PTR kTimerId = 1;

    // Loads the file (LoadImageFromFile). Starts paused on frame 0.
    explicit AnimatedImage(const std::wstring& path);
    // Takes an image already loaded.
    explicit AnimatedImage(BitmapPtr image);
    // Gives the window back, kills timer 1 and frees the image.
    ~AnimatedImage() override;

    // Reads size, frame count (first frame dimension), raw format and the
    // frame delays (PropertyTagFrameDelay, unsigned hundredths of a second;
    // missing values count as 0). Animated = more than one frame; the loop
    // time is the sum of delay * 10 ms per frame (100 ms for a delay of 0),
    // -1 per frame when not animated. Current frame 0. False when there is
    // no loaded image.
    bool Load();

    // Attach with SubclassWindow(staticWindow) (WindowBase).

    // GIF images only: paused (the next tick kills the timer).
    void Pause();
    // GIF only, when paused: plays on from the current frame.
    void Resume();
    // GIF only: frame 0 and playing.
    void Restart();
    // GIF only: Restart then Pause under one hold of the lock (frame 0,
    // paused), so a tick never sees the reset without the pause.
    void Stop();

    // Natural size centred (a larger image shows its middle) instead of
    // stretched to the window.
    void SetCentered(bool centered) { centered_ = centered; }
    // Clear: the player pauses once one loop time has passed since the start.
    void SetLoop(bool loop);

    // Timer 1: one step against the clock (see the .cpp for the rules), then
    // timer 1 set for the rest of the frame's display time, or killed once
    // paused. Also driven by tests.
    void OnTimer();
    // Paints the current frame over the parent's WM_CTLCOLORSTATIC brush into
    // the window's client area, through a memory context.
    void Draw(HDC dc);

    // WM_TIMER (id 1) and WM_PAINT, both answered 0; the rest goes on.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    Gdiplus::Bitmap* GetImage() const { return image_.get(); }
    bool IsGif() const;
    bool IsAnimated() const { return animated_; }
    UINT GetFrameCount() const { return frameCount_; }
    // Milliseconds of one loop (negative when not animated).
    int64_t GetLoopTime() const { return loopTime_; }
    UINT GetCurrentFrame() const { return currentFrame_.load(); }
    bool IsPaused() const { return paused_.load(); }

private:
    class Lock;

    // The display time of a frame in ms (100 for a delay of 0 or none).
    int64_t FrameTime(UINT frame) const;
    bool CanPlay() const { return animated_ && loopTime_ > 0; }
    // Timer 1 every 10 ms on the window's thread; from another thread a
    // WM_TIMER is posted and the window's thread arms it in OnTimer.
    void ArmTimer();
    void DrawNow();

    mutable CRITICAL_SECTION lock_;
    GUID rawFormat_ = {};
    GUID frameDimension_ = kFrameDimensionTime;
    bool animated_ = false;
    BitmapPtr image_;
    UINT width_ = 0;
    UINT height_ = 0;
    UINT frameCount_ = 0;
    std::vector<uint32_t> delays_;
    std::atomic<UINT> currentFrame_{0};
    bool centered_ = false;
    bool loop_ = true;
    int64_t loopTime_ = 0;
    ULONGLONG startTime_ = 0;
    UINT startFrame_ = 0;
    std::atomic<bool> paused_{true};
};
