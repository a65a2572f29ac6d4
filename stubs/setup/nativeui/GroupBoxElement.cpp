/*
 * Draws a group box as a caption plus a frame made of single pen lines, leaving a gap in the top
 * line where the caption sits. Draw measures the caption first, because both its place and the
 * gap's ends follow from the measured size.
 */
#include "stubs/setup/nativeui/GroupBoxElement.h"
#include "stubs/setup/nativeui/DrawElementText.h"
#include "platform/ui/GdiScopes.h"
#include "platform/core/GdiHolders.h"

int GroupBoxElement::HitTest(POINT point, bool& claimed) {
    claimed = Contains(point);
    return IsVisible() ? kElementHitClient : kElementHitTransparent;
}

void GroupBoxElement::Draw(HDC dc) {
    if (!IsVisible())
        return;
    RECT rect = GetRect();
    HFONT font = GetFont();
    SelectGuard selectFont(dc, font);
    // Measured with the element's font already selected; DT_CALCRECT fills the rectangle and draws
    // nothing.
    RECT measure = {0, 0, 0, 0};
    DrawTextExW(dc, const_cast<wchar_t*>(GetText().c_str()), -1, &measure, DT_CALCRECT | DT_SINGLELINE, nullptr);
    int captionWidth = measure.right - measure.left;
    int captionHeight = measure.bottom - measure.top;
    // Right-to-left and a right-placed caption cancel out.
    bool atFar = IsRightToLeft() != ((GetStyle() & kElementStyleFar) != 0);

    RECT caption = atFar ? RECT{rect.right - kCaptionInset - captionWidth, rect.top, rect.right - kCaptionInset,
                              rect.top + captionHeight}
                       : RECT{rect.left + kCaptionInset, rect.top, rect.left + kCaptionInset + captionWidth,
                              rect.top + captionHeight};
    UINT format = DT_SINGLELINE | DT_TOP | (IsRightToLeft() ? DT_RTLREADING : 0);
    if (!AcceleratorCuesShown())
        format |= DT_HIDEPREFIX;
    DrawElementText(dc, GetText(), caption, format, font, IsEnabled() ? GetTextColor() : GetDisabledTextColor(),
                    false);

    // Declared before its guard and so destroyed after it: a pen still selected into a device
    // context cannot be deleted.
    ScopedPen pen(CreatePen(PS_SOLID, 1, border_));
    SelectGuard selectPen(dc, pen.Get());
    int y = rect.top + captionHeight / 2;
    // A rectangle's right and bottom lie just outside it, so the frame runs one pixel further in.
    int bottom = rect.bottom - 1;
    int right = rect.right - 1;
    if (captionWidth == 0) {
        MoveToEx(dc, rect.left, y, nullptr);
        LineTo(dc, rect.right, y);
    } else if (atFar) {
        // For a box from 0 to 200 and a caption 50 wide, the caption spans 140 to 190 and the line
        // breaks from 137 to 193, three pixels clear on either side. The near case mirrors this
        // with a break from 7 to 63.
        MoveToEx(dc, rect.left, y, nullptr);
        LineTo(dc, rect.right - captionWidth - kLineAfterCaption, y);
        MoveToEx(dc, rect.right - kLineBeforeCaption, y, nullptr);
        LineTo(dc, rect.right, y);
    } else {
        MoveToEx(dc, rect.left, y, nullptr);
        LineTo(dc, rect.left + kLineBeforeCaption, y);
        MoveToEx(dc, rect.left + captionWidth + kLineAfterCaption, y, nullptr);
        LineTo(dc, rect.right, y);
    }
    MoveToEx(dc, rect.left, y, nullptr);
    LineTo(dc, rect.left, bottom);
    LineTo(dc, right, bottom);
    // LineTo leaves out its end point, so aiming at y - 1 paints the pixel at y and closes the
    // corner.
    LineTo(dc, right, y - 1);
}
