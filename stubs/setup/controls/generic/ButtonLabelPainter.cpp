/*
 * Draws a button's label off screen and copies it to the window in one step, leaving the box to
 * the button itself. Paint measures the text, centres it, draws it over the parent's background
 * and adds the focus rectangle last, with BoxWidth and FocusRect supplying the geometry. The two
 * key flags persist between paints and are never cleared, so a painter object has to stay with its
 * button.
 */
#include "stubs/setup/controls/generic/ButtonLabelPainter.h"

#include "platform/core/GdiHolders.h"
#include "platform/ui/GdiScopes.h"
#include <string>
#include <vector>

namespace {

bool KeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

std::wstring WindowTextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    // The length query may overstate the text, so the string takes the count actually copied.
    const int copied = GetWindowTextW(window, buffer.data(), length + 1);
    return std::wstring(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

}  // namespace

int ButtonLabelPainter::BoxWidth(int dpi) {
    if (dpi == 96 || dpi <= 0)
        return kBoxWidth;
    // At 120 dpi 16.25 + 0.5 truncates to 16; at 144 dpi 19.5 + 0.5 gives 20.
    return static_cast<int>(kBoxWidth * dpi / 96.0 + 0.5);
}

RECT ButtonLabelPainter::FocusRect(const RECT& text, const RECT& area) {
    // In an area of 13..200 by 0..20, text at 17..80 by 3..16 gives 16..81 by 2..17. Text 30 high
    // from top 0 is cut to 20 and gains nothing above or below.
    RECT focus = text;
    if (text.bottom - text.top > area.bottom - area.top)
        focus.bottom = area.bottom;
    if (focus.top - 1 >= area.top)
        --focus.top;
    if (focus.bottom + 1 <= area.bottom)
        ++focus.bottom;
    if (focus.left - 1 >= area.left)
        --focus.left;
    if (focus.right + 1 <= area.right)
        ++focus.right;
    return focus;
}

void ButtonLabelPainter::Paint(HWND window, bool boxOnRight, bool rtlReading) {
    const std::wstring text = WindowTextOf(window);
    RECT client = {};
    GetClientRect(window, &client);

    ClientDC windowDc(window);
    if (!windowDc.IsValid())
        return;
    const int box = BoxWidth(GetDeviceCaps(windowDc, LOGPIXELSY));
    RECT area = client;
    RECT textArea = client;
    if (boxOnRight) {
        area.right = client.right - box;
        textArea.right = client.right - box - 4;
    } else {
        area.left = box;
        textArea.left = box + 4;
    }
    if (IsRectEmpty(&area))
        return;
    ValidateRect(window, &area);

    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    MemoryDC memory(windowDc);
    ScopedBitmap picture(CreateCompatibleBitmap(windowDc, width, height));
    if (!memory.IsValid() || !picture.IsValid())
        return;
    SelectGuard selectPicture(memory, picture.Get());
    // Window coordinates on the memory context.
    SetViewportOrgEx(memory, -area.left, -area.top, nullptr);

    // The parent can set text colour and background mode on the memory context it is handed, so
    // this comes before the disabled grey, which it could otherwise overwrite.
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        SendMessageW(GetParent(window), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(memory.Get()),
                     reinterpret_cast<LPARAM>(window)));
    // The dialog's pattern lines up with the rest of the control.
    POINT origin = {};
    GetBrushOrgEx(memory, &origin);
    SetBrushOrgEx(memory, origin.x - area.left, origin.y, nullptr);
    FillRect(memory, &area, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));

    SelectGuard selectFont(memory, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
    const bool disabled = !IsWindowEnabled(window);
    const COLORREF previousColour = disabled ? SetTextColor(memory, GetSysColor(COLOR_GRAYTEXT)) : 0;

    const UINT reading = rtlReading ? DT_RTLREADING : 0;
    RECT drawn = textArea;
    std::vector<wchar_t> buffer(text.begin(), text.end());
    buffer.push_back(L'\0');
    // DT_CALCRECT draws nothing and fits the rectangle to the wrapped text: 16 high in a 40 high
    // area gives a margin of 12. Text that is too tall gives a negative margin and stays at the
    // top.
    DrawTextExW(memory, buffer.data(), -1, &drawn, DT_CALCRECT | DT_WORDBREAK | reading, nullptr);
    const int margin = ((textArea.bottom - textArea.top) - (drawn.bottom - drawn.top)) / 2;
    if (margin > 0)
        OffsetRect(&drawn, 0, client.top + margin - drawn.top);
    if (boxOnRight)
        OffsetRect(&drawn, textArea.right - drawn.right, 0);
    DrawTextExW(memory, buffer.data(), -1, &drawn, DT_WORDBREAK | reading, nullptr);
    if (disabled)
        SetTextColor(memory, previousColour);

    if (!tabSeen_ && KeyDown(VK_TAB))
        tabSeen_ = true;
    if (!arrowSeen_ && (KeyDown(VK_UP) || KeyDown(VK_DOWN) || KeyDown(VK_LEFT) || KeyDown(VK_RIGHT)))
        arrowSeen_ = true;
    if ((tabSeen_ || arrowSeen_) && GetFocus() == window) {
        const RECT focus = FocusRect(drawn, area);
        // DrawFocusRect inverts pixels, so a second call would erase the first; the background
        // filled anew on each paint prevents that.
        DrawFocusRect(memory, &focus);
    }

    // The viewport shift applies to the source as well, so area.left there means the bitmap's
    // column 0.
    BitBlt(windowDc, area.left, area.top, width, height, memory, area.left, area.top, SRCCOPY);
}
