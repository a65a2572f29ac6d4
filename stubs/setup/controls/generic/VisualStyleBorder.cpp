/*
 * Holds the host-independent half of the themed border: the geometry of the client area and the
 * painting of frame and fill. Nothing is kept between calls, and a missing style or colour ends as
 * opaque black. The non-client size step and the frame drawing must use the same border width, or
 * the frame overlaps the client area or leaves a gap.
 */
#include "stubs/setup/controls/generic/VisualStyleBorder.h"

#include "platform/ui/GdiScopes.h"

namespace visual_style_border {

COLORREF ArgbToColorRef(uint32_t argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

COLORREF PartColor(ControlVisualStyle* style, int part, int state) {
    uint32_t argb = 0xFF000000;
    if (!style || !style->GetColor(part, state, argb))
        argb = 0xFF000000;
    return ArgbToColorRef(argb);
}

// A scroll bar widens one side's inset only, so the smaller inset is the plain border. With a
// window from 0 to 100 and a client from 2 to 81, the insets are 2 and 19; for borderWidth 1 the
// shift is -1 and the client becomes 1 to 82, which keeps the 17 pixels of the bar.
void ReplaceStandardBorder(RECT& rect, LONG oldLeft, LONG oldRight, int borderWidth) {
    // Unsigned, as the window's own sizes are: a side whose edge moved the
    // wrong way never counts as the smaller inset.
    const DWORD rightInset = static_cast<DWORD>(oldRight - rect.right);
    const DWORD leftInset = static_cast<DWORD>(rect.left - oldLeft);
    const LONG inset = static_cast<LONG>(rightInset < leftInset ? rightInset : leftInset);
    const LONG shift = borderWidth - inset;
    rect.left += shift;
    rect.top += shift;
    rect.right -= shift;
    rect.bottom -= shift;
}

void DrawFrame(HWND window, COLORREF colour, int width) {
    if (width < 1)
        return;
    WindowDC dc(window);
    if (!dc.IsValid())
        return;
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    const int w = bounds.right - bounds.left;
    const int h = bounds.bottom - bounds.top;
    ExcludeClipRect(dc, width, width, w - width, h - width);
    // Inside-frame keeps a wide pen within the window rectangle.
    ScopedPen pen(CreatePen(PS_INSIDEFRAME, width, colour));
    if (!pen)
        return;
    SelectGuard penGuard(dc, pen.Get());
    SelectGuard brushGuard(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, w, h);
}

void FillWithColor(HDC dc, const RECT& rect, COLORREF colour) {
    if (!dc)
        return;
    const COLORREF previous = SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, L"", 0, nullptr);
    SetBkColor(dc, previous);
}

}  // namespace visual_style_border
