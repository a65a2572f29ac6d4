#pragma once
// The "StyledProgressBar" control: an image-drawn progress bar whose pieces
// are the 11 frames of the Binary image its text names (DPI-scaled), with a
// looping marquee for extended attribute 0x400. Its progress sink takes the
// mapped progress events; it takes part in no data exchange and no control
// condition.
#include "stubs/setup/controls/generic/ElementImageHolder.h"
#include "stubs/setup/controls/generic/ImageControl.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"
#include "stubs/setup/eventsystem/ProgressSink.h"

class ProgressElement;

class StyledProgressBarControl : public ImageControl, public ProgressSink {
public:
    static constexpr int kFrameCount = 11;
    static constexpr int32_t kExAttributeMarquee = 0x400;

    StyledProgressBarControl(ControlHost* host, NativeControl* parent);
    ~StyledProgressBarControl() override;

    // A progress element at total and position 0, its animation looping over
    // frames 0 to 90 at 35 frames per second; RightAligned (0x40) places it
    // far; 0x400 draws the moving chunk.
    void Create() override;
    // The image strip: frame i to piece i, a copy of frame 10 shifted right
    // by 2 pixels to the piece after it; all mirrored on a right-to-left
    // element.
    void Init() override;
    // The host's window.
    HWND GetWindow() override;
    // Only the EventMapping pairs.
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;
    ProgressSink* GetProgressSink() override { return this; }
    bool HasTooltip() override { return false; }
    bool HasText() override { return false; }

    // Total and position are unsigned 32-bit values in 64 bits; the minimum
    // is not used. Any thread: the element is reached on the host's thread.
    // Without an element nothing happens and the answers are 0.
    void SetRange(int32_t minimum, int32_t maximum) override;
    void SetPos(int32_t position) override;
    int32_t GetRange(bool lowLimit) override;
    int32_t GetPos() override;

    // The image moved right by shift pixels on a transparent canvas of the
    // same size (its right columns cut off); none for none.
    static BitmapPtr ShiftRight(Gdiplus::Bitmap* image, int shift);

private:
    ElementImageHolder images_;
    ProgressElement* progress_ = nullptr;
    EventHandlerPairs mappingPairs_;
};
