/*
 * Moves a window to the middle of a rectangle chosen from its owner or its monitor, and leaves its
 * size, z-order and activation alone.
 */
#include "platform/ui/CentreWindow.h"

void CentreWindow(HWND window) {
    RECT own = {};
    if (!GetWindowRect(window, &own))
        return;
    RECT area = {};
    HWND owner = GetWindow(window, GW_OWNER);
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &area);
    } else {
        MONITORINFO info = {};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
            return;
        area = info.rcWork;
    }
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // An area from 100 to 900 and a width of 300 give 100 + (800 - 300) / 2 = 350.
    const int x = area.left + ((area.right - area.left) - width) / 2;
    const int y = area.top + ((area.bottom - area.top) - height) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
