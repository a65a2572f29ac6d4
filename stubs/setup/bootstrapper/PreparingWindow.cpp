/*
 * Shows a small dialog with a status text and an optional Skip button, and closes it for whichever
 * thread asks. Show creates the window once and notes the creating thread; later calls update the
 * existing window. CloseWindowSafely destroys it directly on that thread, or posts a message from
 * another one and waits, so the owning thread has to keep dispatching messages meanwhile. A press
 * of Skip is only recorded for others to poll, and the next Show clears it.
 */
#include "stubs/setup/bootstrapper/PreparingWindow.h"

#include "platform/core/ResourceModule.h"
#include "platform/core/WindowIcons.h"
#include "platform/core/SetupLog.h"
#include "platform/ui/WaitServingMessages.h"
#include "resources/resource.h"

namespace {

RECT ChildRect(HWND parent, HWND child) {
    RECT rect = {};
    GetWindowRect(child, &rect);
    // With exactly two points the call treats them as a rectangle and keeps left and right in
    // order in a mirrored window.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

PreparingWindow::~PreparingWindow() {
    HWND window = GetHwnd();
    // Windows lets only the creating thread destroy a window.
    if (window && GetCurrentThreadId() == threadId_) ::DestroyWindow(window);
}

bool PreparingWindow::Show(const RcString& title, const RcString& text, bool skipAllowed, const RcString& buttonText) {
    skipAllowed_ = skipAllowed;
    skipPressed_ = false;
    if (shown_) {
        // Whether Skip is offered may have changed since the last call, and the width of the text
        // depends on it.
        if (GetHwnd()) Layout();
    } else {
        // Stays set when creation fails: later calls then return false without a new attempt until
        // CloseWindowSafely resets it.
        shown_ = true;
        // Noted before Create, because the dialog centres itself on the owner while it is being
        // initialised.
        owner_ = GetActiveWindow();
        threadId_ = GetCurrentThreadId();
        if (!Create(GetResourceModule(), IDD_PREPARING, owner_)) {
            RcString line;
            line.Format(L"Failed to create the preparing window (error %u)", static_cast<unsigned>(GetLastError()));
            LogIfOn(line.GetString());
            return false;
        }
    }
    HWND window = GetHwnd();
    if (!window) return false;
    SetWindowTextW(window, title);
    SetDlgItemTextW(window, kTextItem, text);
    if (!buttonText.IsEmpty()) SetDlgItemTextW(window, kSkipItem, buttonText);
    // An earlier press disabled the button, so each Show makes it usable again.
    EnableWindow(GetDlgItem(window, kSkipItem), TRUE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

void PreparingWindow::CloseWindowSafely() {
    if (!shown_) return;
    HWND window = GetHwnd();
    if (window) {
        if (GetCurrentThreadId() == threadId_) {
            ::DestroyWindow(window);
        } else if (PostMessageW(window, kCloseMessage, 0, 0)) {
            // Until the handle is invalid: the object lets go of it at
            // WM_NCDESTROY, while the window still exists. The calling thread
            // may own windows too: a wait that serves their sent messages
            // keeps other threads' SendMessage from blocking.
            while (IsWindow(window)) WaitServingMessages(nullptr, 0, 10);
        }
    }
    shown_ = false;
}

void PreparingWindow::End(int, int) {
    EndDialog(1);
}

bool PreparingWindow::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return true;
    case WM_COMMAND:
        // Escape and the close box arrive as item 2 too: they count only while Skip is offered.
        if (LOWORD(wParam) == kSkipItem && skipAllowed_) {
            skipPressed_ = true;
            // Disabled at once, which shows the user that the press was taken.
            EnableWindow(GetDlgItem(window, kSkipItem), FALSE);
            return true;
        }
        // While Skip is not offered, item 2 is still reported as handled, but no press is
        // recorded.
        return LOWORD(wParam) == kSkipItem;
    case kCloseMessage:
        ::DestroyWindow(window);
        shown_ = false;
        return true;
    default:
        return false;
    }
}

void PreparingWindow::OnInitDialog() {
    SetWindowIcons(GetHwnd(), GetResourceModule());
    Layout();
    CentreOnOwner();
}

void PreparingWindow::Layout() {
    HWND window = GetHwnd();
    HWND text = GetDlgItem(window, kTextItem);
    HWND skip = GetDlgItem(window, kSkipItem);
    if (!text || !skip) return;
    ShowWindow(skip, skipAllowed_ ? SW_SHOW : SW_HIDE);
    InvalidateRect(skip, nullptr, TRUE);
    const RECT textRect = ChildRect(window, text);
    // Kept in the dialog's own coordinates: the window is centred (moved)
    // after the first layout.
    if (textRight_ < 0) textRight_ = textRect.right;
    // Without Skip the text also takes the button's space: with its left edge at 10, its right at
    // 200 and the button's right at 280, it is 190 wide with Skip and 270 without.
    const int right = skipAllowed_ ? textRight_ : ChildRect(window, skip).right;
    SetWindowPos(text, nullptr, 0, 0, right - textRect.left, textRect.bottom - textRect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
}

void PreparingWindow::CentreOnOwner() {
    HWND window = GetHwnd();
    RECT area = {};
    // A hidden or minimised owner gives no useful position, so the work area of the window's
    // monitor is used instead.
    if (owner_ && IsWindowVisible(owner_) && !IsIconic(owner_)) {
        GetWindowRect(owner_, &area);
    } else {
        MONITORINFO info = {};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info)) return;
        area = info.rcWork;
    }
    RECT own = {};
    GetWindowRect(window, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // An area that starts at 100 and is 800 wide puts a window of width 300 at 100 + 500 / 2 =
    // 350.
    const int x = area.left + ((area.right - area.left) - width) / 2;
    const int y = area.top + ((area.bottom - area.top) - height) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
