#pragma once
// The image-drawn group box: a caption 10 pixels in from the left (or from
// the right for a right-placed caption) and a one-pixel frame in the border
// colour whose top line runs at half the caption's height, with a gap
// around the caption.
#include "stubs/setup/nativeui/VisualElement.h"

class GroupBoxElement : public VisualElement {
public:
    // Caption offset from the edge and the ends of the top line around it.
    static constexpr int kCaptionInset = 10;
    static constexpr int kLineBeforeCaption = 7;
    static constexpr int kLineAfterCaption = 13;

    int GetKind() const override { return -1; }
    int HitTest(POINT point, bool& claimed) override;
    void Draw(HDC dc) override;

    void SetBorderColor(COLORREF colour) { border_ = colour; }
    COLORREF GetBorderColor() const { return border_; }

private:
    COLORREF border_ = GetSysColor(COLOR_3DSHADOW);
};
