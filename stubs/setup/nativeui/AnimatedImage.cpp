/*
 * Plays a multi-frame image in a subclassed window, choosing each frame from the elapsed time and
 * not by counting ticks. Load must succeed first, since it sets the frame count, delays and loop
 * time without which nothing plays. Resume and Restart note a start time and start frame and arm
 * the timer. Each tick then works out the frame under the lock, sets the timer for what is left of
 * that frame and draws outside the lock. Pausing only sets a flag, which the next tick turns into
 * a killed timer.
 */
#include "stubs/setup/nativeui/AnimatedImage.h"

#include "platform/core/GdiHolders.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"

#include <algorithm>
#include <cstring>

namespace {

// Applies to the first tick only; OnTimer then sets the interval from the frame's own delay.
constexpr UINT kRestartIntervalMs = 10;
constexpr int64_t kZeroDelayFrameMs = 100;

}  // namespace

class AnimatedImage::Lock {
public:
    // A critical section can be entered again by the thread that holds it. Stop depends on this,
    // as it calls Restart and Pause with the lock held.
    explicit Lock(const AnimatedImage& owner) : section_(owner.lock_) { EnterCriticalSection(&section_); }
    ~Lock() { LeaveCriticalSection(&section_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

AnimatedImage::AnimatedImage(const std::wstring& path) : AnimatedImage(LoadImageFromFile(path.c_str())) {}

AnimatedImage::AnimatedImage(BitmapPtr image) : image_(std::move(image)) {
    // Made here, not on first use: two threads' first commands would race to
    // create it.
    InitializeCriticalSection(&lock_);
}

AnimatedImage::~AnimatedImage() {
    // Given back first, so no message reaches a half-destroyed object.
    if (HWND window = UnsubclassWindow())
        KillTimer(window, kTimerId);
    DeleteCriticalSection(&lock_);
}

bool AnimatedImage::Load() {
    Lock lock(*this);
    // A failed load has no native image: its size reads as 0.
    if (!image_ || image_->GetWidth() == 0 || image_->GetHeight() == 0)
        return false;
    width_ = image_->GetWidth();
    height_ = image_->GetHeight();
    image_->GetRawFormat(&rawFormat_);

    // An image that reports no frame dimension counts as a single frame.
    frameCount_ = 1;
    const UINT dimensions = image_->GetFrameDimensionsCount();
    if (dimensions > 0) {
        std::vector<GUID> list(dimensions);
        if (image_->GetFrameDimensionsList(list.data(), dimensions) == Gdiplus::Ok) {
            frameDimension_ = list[0];
            frameCount_ = std::max<UINT>(1, image_->GetFrameCount(&frameDimension_));
        }
    }

    delays_.clear();
    const UINT size = image_->GetPropertyItemSize(PropertyTagFrameDelay);
    // The size covers the PropertyItem header and the values behind it; an image without delays
    // fails this test and keeps an empty list.
    if (size >= sizeof(Gdiplus::PropertyItem)) {
        std::vector<BYTE> buffer(size);
        auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
        if (image_->GetPropertyItem(PropertyTagFrameDelay, size, item) == Gdiplus::Ok && item->value) {
            // One unsigned 32-bit value per frame; a shorter item leaves the
            // other frames at 0.
            const size_t available = std::min<size_t>(item->length, size - sizeof(Gdiplus::PropertyItem));
            // The length is capped by the bytes really behind the header, and a partial value at
            // the end is dropped: 14 bytes give 3 delays.
            delays_.resize(available / sizeof(uint32_t));
            std::memcpy(delays_.data(), item->value, delays_.size() * sizeof(uint32_t));
        }
    }

    animated_ = frameCount_ > 1;
    // Delays of 5, 0 and 10 give 50 + 100 + 100 = 250 ms. A single frame gives -1, which CanPlay
    // refuses.
    loopTime_ = 0;
    if (animated_) {
        for (UINT frame = 0; frame < frameCount_; ++frame)
            loopTime_ += FrameTime(frame);
    } else {
        loopTime_ = -static_cast<int64_t>(frameCount_);
    }
    currentFrame_ = 0;
    return true;
}

int64_t AnimatedImage::FrameTime(UINT frame) const {
    const uint32_t delay = frame < delays_.size() ? delays_[frame] : 0;
    return delay == 0 ? kZeroDelayFrameMs : static_cast<int64_t>(delay) * 10;
}

bool AnimatedImage::IsGif() const { return IsEqualGUID(rawFormat_, kImageFormatGif) != 0; }

void AnimatedImage::SetLoop(bool loop) {
    Lock lock(*this);
    loop_ = loop;
}

void AnimatedImage::ArmTimer() {
    HWND window = GetHwnd();
    // SetTimer with no window would make a thread timer with another id.
    if (!window || !CanPlay())
        return;
    // Timers belong to the window's thread; another thread asks it for the
    // first tick, which arms the timer there.
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
        ::SetTimer(window, kTimerId, kRestartIntervalMs, nullptr);
    else
        PostMessageW(window, WM_TIMER, kTimerId, 0);
}

void AnimatedImage::Pause() {
    Lock lock(*this);
    if (IsGif())
        paused_ = true;
}

void AnimatedImage::Resume() {
    Lock lock(*this);
    if (!IsGif() || !paused_)
        return;
    // Time and frame are taken anew, so the pause does not count as playing time. With looping
    // off, a full loop time runs from here.
    startTime_ = GetNativeUiSeams().milliseconds();
    startFrame_ = currentFrame_;
    paused_ = false;
    ArmTimer();
}

void AnimatedImage::Restart() {
    Lock lock(*this);
    if (!IsGif())
        return;
    currentFrame_ = 0;
    startTime_ = GetNativeUiSeams().milliseconds();
    startFrame_ = 0;
    paused_ = false;
    ArmTimer();
}

void AnimatedImage::Stop() {
    Lock lock(*this);
    // The tick that Restart arms finds the player paused, kills the timer and paints frame 0.
    Restart();
    Pause();
}

void AnimatedImage::OnTimer() {
    HWND window = GetHwnd();
    UINT next = 0;  // 0: kill the timer
    {
        Lock lock(*this);
        // A one-frame image (loop time <= 0) never plays: r modulo 0 below.
        if (CanPlay()) {
            const ULONGLONG now = GetNativeUiSeams().milliseconds();
            const int64_t elapsed = static_cast<int64_t>(now - startTime_);
            // Looping is off and one loop has passed: the frame shown last stays, and the timer is
            // killed below.
            if (!loop_ && !paused_ && elapsed >= loopTime_)
                paused_ = true;
            if (!paused_) {
                // The frame whose display time contains the elapsed time of
                // this loop, counted from the start frame.
                UINT frame = startFrame_ < frameCount_ ? startFrame_ : 0;
                // With frames of 50, 100 and 100 ms, started at frame 0, an elapsed time of 320
                // leaves 70. Frame 0 takes 50 and leaves 20, frame 1 brings it to -80, so frame 1
                // is shown for 80 ms more.
                int64_t rest = elapsed % loopTime_;
                while (rest > 0) {
                    rest -= FrameTime(frame);
                    if (rest > 0)
                        frame = (frame + 1) % frameCount_;
                }
                currentFrame_ = frame;
                // At the exact end of a frame the rest is 0; the minimum of 1 keeps that from
                // being read as the signal to kill the timer.
                next = static_cast<UINT>(std::max<int64_t>(1, -rest));
            }
        }
    }
    if (!window)
        return;
    if (next)
        ::SetTimer(window, kTimerId, next, nullptr);
    else
        KillTimer(window, kTimerId);
    // Drawn after the lock is released, because Draw sends a message to the parent and other
    // threads' commands should not wait for its answer.
    DrawNow();
}

void AnimatedImage::DrawNow() {
    HWND window = GetHwnd();
    if (!window)
        return;
    ClientDC dc(window);
    if (dc.IsValid())
        Draw(dc);
}

void AnimatedImage::Draw(HDC dc) {
    HWND window = GetHwnd();
    if (!window || !dc)
        return;
    RECT client = {};
    GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return;
    MemoryDC memory(dc);
    ScopedBitmap buffer(CreateCompatibleBitmap(dc, width, height));
    if (!memory.IsValid() || !buffer)
        return;
    // Declared after the bitmap and the memory context, so it is destroyed before them; GDI cannot
    // delete a bitmap that is still selected.
    SelectGuard select(memory, buffer.Get());

    HWND parent = GetParent(window);
    // The parent is asked for the background as a STATIC control would ask it, but for the memory
    // context. Without a brush in reply the button face colour is used.
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent ? parent : window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(memory.Get()),
                     reinterpret_cast<LPARAM>(window)));
    FillRect(memory, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));

    if (image_) {
        // The frame index is read without the lock, which is enough because it is atomic.
        if (frameCount_ > 1)
            image_->SelectActiveFrame(&frameDimension_, currentFrame_.load());
        Gdiplus::Graphics graphics(memory.Get());
        const INT imageWidth = static_cast<INT>(image_->GetWidth());
        const INT imageHeight = static_cast<INT>(image_->GetHeight());
        if (centered_) {
            // Larger than the window: the middle part, cut equally on both sides.
            graphics.DrawImage(image_.get(), (width - imageWidth) / 2, (height - imageHeight) / 2, imageWidth,
                               imageHeight);
        } else {
            graphics.DrawImage(image_.get(), 0, 0, width, height);
        }
    }
    // The window gets background and image in one copy, so the erased state is never visible.
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
}

bool AnimatedImage::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result) {
    switch (message) {
    case WM_TIMER:
        // Timers with another id are passed on, since they may belong to the control or another
        // subclass.
        if (wParam != kTimerId)
            return false;
        OnTimer();
        result = 0;
        return true;
    case WM_PAINT: {
        PaintDC paint(window);
        Draw(paint);
        result = 0;
        return true;
    }
    default:
        return false;
    }
}
