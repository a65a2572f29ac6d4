/*
 * Places a control's error balloon near the end of its text. The position is found in client
 * coordinates, moved by the tip offset, converted to screen coordinates and checked against the
 * window, whose centre is the fallback. Without a window nothing is shown; without a host or its
 * database support the balloon gets empty texts.
 */
#include "stubs/setup/controls/generic/ShowMaskError.h"

#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <richedit.h>
#include <string>

namespace {

constexpr int kErrorTitle = 4181;
constexpr int kTipOffset = 10;

bool IsRichEdit(HWND window) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    return lstrcmpiW(name, RICHEDIT_CLASSW) == 0;
}

// The client position of the character at index; the rich edit's form of
// EM_POSFROMCHAR writes a POINTL instead of answering the packed point.
POINT PositionOfCharacter(HWND window, int index) {
    POINT point = {0, 0};
    if (IsRichEdit(window)) {
        POINTL position = {0, 0};
        SendMessageW(window, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&position), index);
        point.x = position.x;
        point.y = position.y;
        return point;
    }
    const LRESULT packed = SendMessageW(window, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
    // -1 for an index past the end: the point stays at the corner.
    if (packed != -1) {
        // The halves are signed: text scrolled out to the left can give 0xFFF6, which is -10 here
        // and would be 65526 without the cast.
        point.x = static_cast<short>(LOWORD(packed));
        point.y = static_cast<short>(HIWORD(packed));
    }
    return point;
}

}  // namespace

void ShowMaskError(NativeControl& control, int code) {
    HWND window = control.GetHwnd();
    if (!window)
        return;
    std::wstring text;
    std::wstring title;
    ControlHost* host = control.GetHost();
    if (MsiDbSupport* db = host ? host->GetDbSupport() : nullptr) {
        text = db->GetErrorText(code);
        title = db->GetErrorText(kErrorTitle);
    }
    const int length = GetWindowTextLengthW(window);
    POINT point = PositionOfCharacter(window, length - 1);
    point.x += kTipOffset;
    point.y += kTipOffset;
    // GetWindowRect answers in screen coordinates, so the point must be converted before PtInRect
    // compares the two.
    ClientToScreen(window, &point);
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    if (!PtInRect(&bounds, point)) {
        point.x = bounds.left + (bounds.right - bounds.left) / 2;
        point.y = bounds.top + (bounds.bottom - bounds.top) / 2;
    }
    control.GetBalloonTip().Show(window, title, text, point);
}
