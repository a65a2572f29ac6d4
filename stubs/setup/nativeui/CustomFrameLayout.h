#pragma once
// The custom frame's geometry: measured part sizes, button placement and
// window style flags, turned into part rectangles, margins and hit codes.
// Pure arithmetic on a window width; nothing here touches a window.
#include <windows.h>

class CustomFrameLayout {
public:
    // Part numbers of GetPartRect (and of the frame's Paint).
    enum Part { kMinimizeButton = 0, kMaximizeButton = 1, kCloseButton = 2, kIcon = 3, kCaption = 4 };

    // Measured sizes, in pixels.
    int captionHeight = 0;
    int topBorderHeight = 0;
    int sideBorderWidth = 0;
    int closeWidth = 0;
    int closeHeight = 0;
    int minimizeWidth = 0;
    int minimizeHeight = 0;

    // Window style flags.
    bool hasCaption = false;
    bool hasMinimizeBox = false;
    bool hasMaximizeBox = false;
    bool hasSmallIcon = false;
    bool rightToLeftLayout = false;  // WS_EX_LAYOUTRTL: every part mirrored
    int smallIconWidth = 16;         // SM_CXSMICON
    int smallIconHeight = 16;        // SM_CYSMICON

    // Placement: pixels already (GetPercentProperty's results).
    bool buttonsFromFrameTop = false;
    int buttonSpacing = 1;
    int buttonX = 0;
    int buttonY = 0;
    int titleInset = 4;
    bool dragFromAnyPoint = false;

    // The sizes of the five measured images (a missing one is 0 x 0) become
    // the measured sizes; off 96 DPI the caption height and the button sizes
    // are scaled by dpi / 96 and rounded, the borders are not.
    void Measure(SIZE caption, SIZE topMid, SIZE left, SIZE closeNormal, SIZE minimizeNormal, int dpi);

    // Where the buttons start (the first button's top-left corner).
    POINT GetButtonOrigin(int windowWidth) const;
    // The part's rectangle in window coordinates; empty for another number.
    RECT GetPartRect(int part, int windowWidth) const;
    // Left inset to the button origin, over the whole caption band height.
    RECT GetTitleRect(int windowWidth) const;
    // left = right = side border; top = caption (with a caption) + top
    // border; bottom = top border.
    RECT GetMargins() const;

    // The hit code of a point in window coordinates. handled is false (and
    // the answer HTCLIENT) for a point no part claims, unless dragging from
    // any point is on (then HTCAPTION).
    LRESULT HitTest(POINT point, int windowWidth, bool& handled) const;
};
