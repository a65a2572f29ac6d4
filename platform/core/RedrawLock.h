#pragma once
// Suspends a window's drawing for a scope (WM_SETREDRAW).
#include <windows.h>

class RedrawLock {
public:
    // Switches drawing of window off. The handle is read again at the end of
    // the scope, so a window destroyed meanwhile (its handle variable set to
    // null) is left alone.
    explicit RedrawLock(HWND& window);
    // Switches drawing on again; unless SetNoRedraw, redraws the window, its
    // frame and all its children (erased and invalidated); sets the done flag.
    // With SetStayLocked, drawing is switched off once more afterwards.
    ~RedrawLock();
    RedrawLock(const RedrawLock&) = delete;
    RedrawLock& operator=(const RedrawLock&) = delete;

    void SetStayLocked(bool stayLocked) { stayLocked_ = stayLocked; }
    // Set to true when the destructor has switched drawing on (null: none).
    void SetDoneFlag(bool* done) { done_ = done; }
    void SetNoRedraw(bool noRedraw) { noRedraw_ = noRedraw; }

private:
    HWND& window_;
    bool locked_ = false;
    bool stayLocked_ = false;
    bool* done_ = nullptr;
    bool noRedraw_ = false;
};
