/*
 * Restores a window's whole GWL_STYLE value at scope end, so style bits changed in between are
 * undone too.
 */
#include "stubs/setup/nativeui/WindowStyleGuard.h"

WindowStyleGuard::WindowStyleGuard(HWND window) : window_(window), style_(GetWindowLongPtrW(window, GWL_STYLE)) {}

WindowStyleGuard::WindowStyleGuard(HWND window, LONG_PTR style) : window_(window), style_(style) {}

WindowStyleGuard::~WindowStyleGuard() {
    if (window_ && IsWindow(window_)) SetWindowLongPtrW(window_, GWL_STYLE, style_);
}
