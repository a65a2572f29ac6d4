/*
 * Turns a window's drawing off for the object's lifetime and on again in the destructor, in both
 * cases only if the handle names an existing window.
 */
#include "platform/core/RedrawLock.h"

RedrawLock::RedrawLock(HWND& window) : window_(window) {
    if (window_ && IsWindow(window_)) {
        SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
        locked_ = true;
    }
}

RedrawLock::~RedrawLock() {
    if (!window_ || !IsWindow(window_))
        return;
    if (locked_) {
        SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
        if (!noRedraw_)
            RedrawWindow(window_, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
        if (done_)
            *done_ = true;
        locked_ = false;
    }
    // Does not depend on locked_.
    if (stayLocked_)
        SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
}
