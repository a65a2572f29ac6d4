#include "stubs/setup/bootstrapper/PreparingWindow.h"

#include "platform/core/ResourceModule.h"
#include "platform/core/WindowIcons.h"
#include "platform/core/SetupLog.h"
#include "resources/resource.h"

namespace {

RECT ChildRect(HWND parent, HWND child) {
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

PreparingWindow::~PreparingWindow() {
    HWND window = window_;
    if (window && GetCurrentThreadId() == threadId_) DestroyWindow(window);
}

bool PreparingWindow::Show(const RcString& title, const RcString& text, bool skipAllowed, const RcString& buttonText) {
    skipAllowed_ = skipAllowed;
    skipPressed_ = false;
    if (shown_) {
        if (window_) Layout();
    } else {
        shown_ = true;
        owner_ = GetActiveWindow();
        threadId_ = GetCurrentThreadId();
        HWND window = CreateDialogParamW(GetResourceModule(), MAKEINTRESOURCEW(IDD_PREPARING), owner_,
                                         &PreparingWindow::DialogProc, reinterpret_cast<LPARAM>(this));
        if (!window) {
            RcString line;
            line.Format(L"Failed to create the preparing window (error %u)", static_cast<unsigned>(GetLastError()));
            LogIfOn(line.GetString());
            return false;
        }
    }
    HWND window = window_;
    if (!window) return false;
    SetWindowTextW(window, title);
    SetDlgItemTextW(window, kTextItem, text);
    if (!buttonText.IsEmpty()) SetDlgItemTextW(window, kSkipItem, buttonText);
    EnableWindow(GetDlgItem(window, kSkipItem), TRUE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

void PreparingWindow::CloseWindowSafely() {
    if (!shown_) return;
    HWND window = window_;
    if (window) {
        if (GetCurrentThreadId() == threadId_) {
            DestroyWindow(window);
        } else if (PostMessageW(window, kCloseMessage, 0, 0)) {
            // The owning thread clears window_ at WM_NCDESTROY.
            while (window_ == window && IsWindow(window)) Sleep(10);
        }
    }
    shown_ = false;
}

void PreparingWindow::End(int, int) {
    if (HWND window = window_) EndDialog(window, 1);
}

INT_PTR CALLBACK PreparingWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A C++ exception must not reach the dialog manager.
    try {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(window, DWLP_USER, lParam);
            static_cast<PreparingWindow*>(reinterpret_cast<void*>(lParam))->window_ = window;
        }
        auto* self = reinterpret_cast<PreparingWindow*>(GetWindowLongPtrW(window, DWLP_USER));
        if (!self) return FALSE;
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, DWLP_USER, 0);
            self->window_ = nullptr;
            return FALSE;
        }
        LRESULT result = 0;
        if (!self->ProcessWindowMessage(message, wParam, lParam, result)) return FALSE;
        if (message == WM_INITDIALOG) return static_cast<INT_PTR>(result);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
        return TRUE;
    } catch (...) {
        LogIfOn(L"Unexpected failure in the preparing window");
        return FALSE;
    }
}

bool PreparingWindow::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return true;
    case WM_COMMAND:
        // Escape and the close box arrive as item 2 too: they count only while Skip is offered.
        if (LOWORD(wParam) == kSkipItem && skipAllowed_) {
            skipPressed_ = true;
            EnableWindow(GetDlgItem(window_, kSkipItem), FALSE);
            return true;
        }
        return LOWORD(wParam) == kSkipItem;
    case kCloseMessage:
        DestroyWindow(window_);
        shown_ = false;
        return true;
    default:
        return false;
    }
}

void PreparingWindow::OnInitDialog() {
    SetWindowIcons(window_, GetResourceModule());
    Layout();
    CentreOnOwner();
}

void PreparingWindow::Layout() {
    HWND window = window_;
    HWND text = GetDlgItem(window, kTextItem);
    HWND skip = GetDlgItem(window, kSkipItem);
    if (!text || !skip) return;
    ShowWindow(skip, skipAllowed_ ? SW_SHOW : SW_HIDE);
    InvalidateRect(skip, nullptr, TRUE);
    const RECT textRect = ChildRect(window, text);
    // Kept in the dialog's own coordinates: the window is centred (moved)
    // after the first layout.
    if (textRight_ < 0) textRight_ = textRect.right;
    const int right = skipAllowed_ ? textRight_ : ChildRect(window, skip).right;
    SetWindowPos(text, nullptr, 0, 0, right - textRect.left, textRect.bottom - textRect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
}

void PreparingWindow::CentreOnOwner() {
    HWND window = window_;
    RECT area = {};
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
    const int x = area.left + ((area.right - area.left) - width) / 2;
    const int y = area.top + ((area.bottom - area.top) - height) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
