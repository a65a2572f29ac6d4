#pragma once
// Writes a saved style back to a window when the scope ends, so a handler can
// change the style for the length of one call (the dialog frame hides
// WS_VISIBLE while the system handles WM_SETTEXT and WM_SETICON).
#include <windows.h>

class WindowStyleGuard {
public:
    // Saves the window's current style.
    explicit WindowStyleGuard(HWND window);
    // Holds the given style to write back.
    WindowStyleGuard(HWND window, LONG_PTR style);
    // Writes the style back, unless the window is gone.
    ~WindowStyleGuard();
    WindowStyleGuard(const WindowStyleGuard&) = delete;
    WindowStyleGuard& operator=(const WindowStyleGuard&) = delete;

    LONG_PTR GetStyle() const { return style_; }

private:
    HWND window_;
    LONG_PTR style_;
};
