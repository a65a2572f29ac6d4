#pragma once
// The styled progress bar element: range and position (the position is kept
// within the range), colours for the plain form, image pieces (track left,
// middle, right; fill left, middle, right, end; five marquee images) and a
// marquee animation on the host's timer.
#include "stubs/setup/nativeui/FrameAnimation.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include "stubs/setup/nativeui/VisualElement.h"
#include <cstdint>

class ProgressElement : public VisualElement, private FrameAnimationListener {
public:
    enum Piece { kTrackLeft, kTrackMiddle, kTrackRight, kFillLeft, kFillMiddle, kFillRight, kFillEnd,
                 kMarquee0, kPieceCount = kMarquee0 + 5 };

    ProgressElement();
    ~ProgressElement() override;

    // Takes the host's timer; in marquee mode starts the animation.
    bool Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled) override;
    int GetKind() const override { return -1; }
    int HitTest(POINT point, bool& claimed) override;
    void Draw(HDC dc) override;

    // The position is clamped to the range (a larger one drew past the
    // element). Both redraw.
    void SetRange(uint64_t range);
    void SetPosition(uint64_t position);
    uint64_t GetRange() const { return range_; }
    uint64_t GetPosition() const { return position_; }
    // (position * 100 / range) percent of the width; 0 for range or position 0.
    int GetFilledWidth() const;
    void SetColors(COLORREF background, COLORREF bar) { background_ = background; bar_ = bar; }
    void SetPiece(int index, BitmapPtr image);
    void SetMarquee(bool marquee);
    FrameAnimation& GetAnimation() { return animation_; }

private:
    void OnStart(FrameAnimation*) override {}
    void OnFrame(FrameAnimation*) override { Invalidate(); }
    void OnStop(FrameAnimation*, bool) override { Invalidate(); }
    void OnHostGone() override;
    bool HasImages() const;
    void DrawPieces(HDC dc, const RECT& rect);

    uint64_t range_ = 100;
    uint64_t position_ = 0;
    COLORREF background_ = GetSysColor(COLOR_BTNFACE);
    COLORREF bar_ = GetSysColor(COLOR_HIGHLIGHT);
    BitmapPtr pieces_[kPieceCount];
    bool marquee_ = false;
    FrameAnimation animation_;
};
