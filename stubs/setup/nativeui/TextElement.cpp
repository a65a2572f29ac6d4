/*
 * Draws an element's text and keeps it out of mouse handling. Draw takes font, colour and
 * rectangle from the base class and uses plain GDI text unless that rectangle meets the host's
 * glass; without a host the glass is empty, so the plain path is taken.
 */
#include "stubs/setup/nativeui/TextElement.h"
#include "stubs/setup/nativeui/DrawElementText.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include "platform/ui/GdiScopes.h"

int TextElement::HitTest(POINT point, bool& claimed) {
    claimed = Contains(point);
    return kElementHitTransparent;
}

void TextElement::Draw(HDC dc) {
    if (!IsVisible())
        return;
    UINT format = format_ | (IsRightToLeft() ? DT_RTLREADING : 0) |
                  ((GetStyle() & kElementStyleFar) ? DT_RIGHT : 0);
    RECT rect = GetRect();
    COLORREF colour = IsEnabled() ? GetTextColor() : GetDisabledTextColor();
    RECT glass = GetHost() ? GetHost()->GetGlassRect() : RECT{};
    RECT overlap;
    if (!IntersectRect(&overlap, &rect, &glass)) {
        SelectGuard selectFont(dc, GetFont());
        int oldMode = SetBkMode(dc, TRANSPARENT);
        COLORREF oldColour = ::SetTextColor(dc, colour);
        std::wstring text = GetText();
        // DrawTextExW takes a writable buffer, hence the local copy; for empty text &text[0] is
        // the terminator and the length is 0.
        DrawTextExW(dc, &text[0], static_cast<int>(text.size()), &rect, format, nullptr);
        ::SetTextColor(dc, oldColour);
        SetBkMode(dc, oldMode);
        return;
    }
    DrawElementText(dc, GetText(), rect, format, GetFont(), colour, true);
}
