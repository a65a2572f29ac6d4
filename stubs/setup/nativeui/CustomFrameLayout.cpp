/*
 * Places the button row from the window's right edge and derives the rectangles, margins and hit
 * codes from it. Measure and the owner's flags and placement values must be set first. Every
 * result is computed anew from these fields, so a changed flag or window width counts at the next
 * call. HitTest goes through GetPartRect, which also serves drawing, so clicks and pictures agree.
 */
#include "stubs/setup/nativeui/CustomFrameLayout.h"

namespace {

int ScaleForDpi(int value, int dpi) {
    // MulDiv rounds to the nearest pixel: 21 at 144 DPI is 31.5 and gives 32.
    return dpi == 96 ? value : MulDiv(value, dpi, 96);
}

bool Contains(const RECT& rect, POINT point) {
    return PtInRect(&rect, point) != FALSE;
}

}  // namespace

void CustomFrameLayout::Measure(SIZE caption, SIZE topMid, SIZE left, SIZE closeNormal, SIZE minimizeNormal,
                                int dpi) {
    captionHeight = ScaleForDpi(caption.cy, dpi);
    topBorderHeight = topMid.cy;
    sideBorderWidth = left.cx;
    closeWidth = ScaleForDpi(closeNormal.cx, dpi);
    closeHeight = ScaleForDpi(closeNormal.cy, dpi);
    minimizeWidth = ScaleForDpi(minimizeNormal.cx, dpi);
    minimizeHeight = ScaleForDpi(minimizeNormal.cy, dpi);
}

POINT CustomFrameLayout::GetButtonOrigin(int windowWidth) const {
    POINT origin;
    // With a 400 wide window, buttonX 0, a close width of 20 and side borders of 5, the close
    // button starts at 375. A minimize box 18 wide with spacing 1 moves the origin to 356. The
    // maximize box takes the minimize image's size.
    origin.x = windowWidth - buttonX - closeWidth - sideBorderWidth;
    if (hasMinimizeBox) origin.x -= buttonSpacing + minimizeWidth;
    if (hasMaximizeBox) origin.x -= buttonSpacing + minimizeWidth;
    origin.y = buttonY + (buttonsFromFrameTop ? 0 : topBorderHeight);
    return origin;
}

RECT CustomFrameLayout::GetPartRect(int part, int windowWidth) const {
    const POINT origin = GetButtonOrigin(windowWidth);
    RECT rect = {};
    switch (part) {
    case kMinimizeButton:
        SetRect(&rect, origin.x, origin.y, origin.x + minimizeWidth, origin.y + minimizeHeight);
        break;
    case kMaximizeButton: {
        int x = origin.x + (hasMinimizeBox ? buttonSpacing + minimizeWidth : 0);
        SetRect(&rect, x, origin.y, x + minimizeWidth, origin.y + minimizeHeight);
        break;
    }
    case kCloseButton: {
        int x = origin.x;
        if (hasMinimizeBox) x += buttonSpacing + minimizeWidth;
        if (hasMaximizeBox) x += buttonSpacing + minimizeWidth;
        SetRect(&rect, x, origin.y, x + closeWidth, origin.y + closeHeight);
        break;
    }
    case kIcon: {
        const int x = sideBorderWidth + 2;
        const int y = (captionHeight + topBorderHeight + 1) / 2 - smallIconHeight / 2;
        SetRect(&rect, x, y, x + smallIconWidth, y + smallIconHeight);
        break;
    }
    case kCaption:
        SetRect(&rect, sideBorderWidth, 0, windowWidth, topBorderHeight + captionHeight);
        break;
    default:
        // Returns before the mirroring, which would move the empty rectangle to the right edge.
        return rect;
    }
    // In a 400 wide window, 375 to 395 becomes 5 to 25.
    if (rightToLeftLayout) {
        const LONG left = rect.left;
        rect.left = windowWidth - rect.right;
        rect.right = windowWidth - left;
    }
    return rect;
}

RECT CustomFrameLayout::GetTitleRect(int windowWidth) const {
    RECT rect;
    rect.left = titleInset + sideBorderWidth + (hasSmallIcon ? smallIconWidth + 2 : 0);
    rect.top = 0;
    rect.right = GetButtonOrigin(windowWidth).x;
    rect.bottom = topBorderHeight + captionHeight;
    return rect;
}

RECT CustomFrameLayout::GetMargins() const {
    RECT margins;
    margins.left = sideBorderWidth;
    margins.right = sideBorderWidth;
    margins.top = (hasCaption ? captionHeight : 0) + topBorderHeight;
    margins.bottom = topBorderHeight;
    return margins;
}

LRESULT CustomFrameLayout::HitTest(POINT point, int windowWidth, bool& handled) const {
    handled = true;
    // The buttons and the icon are tested before the caption, because its rectangle covers them
    // too and would claim their points.
    if (hasMinimizeBox && Contains(GetPartRect(kMinimizeButton, windowWidth), point)) return HTMINBUTTON;
    if (hasMaximizeBox && Contains(GetPartRect(kMaximizeButton, windowWidth), point)) return HTMAXBUTTON;
    if (hasCaption) {
        if (Contains(GetPartRect(kCloseButton, windowWidth), point)) return HTCLOSE;
        if (hasSmallIcon && Contains(GetPartRect(kIcon, windowWidth), point)) return HTSYSMENU;
    }
    if (Contains(GetPartRect(kCaption, windowWidth), point)) return HTCAPTION;
    if (dragFromAnyPoint) return HTCAPTION;
    handled = false;
    return HTCLIENT;
}
