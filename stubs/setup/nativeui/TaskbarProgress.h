#pragma once
// Progress on a window's taskbar button through ITaskbarList3 (Windows 7 and
// later). Without the interface every operation succeeds and does nothing.
// The creating thread must have COM initialised for the interface to exist.
#include "platform/ui/GdiScopes.h"
#include <windows.h>
#include <shobjidl.h>

class TaskbarProgress {
public:
    // On Windows 7 or later creates CLSID_TaskbarList for ITaskbarList3 (and
    // HrInit); otherwise, or when that fails, there is no interface.
    TaskbarProgress();
    // When active and with an interface: SetProgressState(window,
    // TBPF_NOPROGRESS). Releases the interface.
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // The window whose button shows the progress.
    void SetWindow(HWND window) { window_ = window; }
    HWND GetWindow() const { return window_; }
    void SetTotal(ULONGLONG total) { total_ = total; }
    ULONGLONG GetTotal() const { return total_; }

    // SetProgressValue(window, completed widened as a signed value, total).
    // True without an interface or when the call succeeded.
    bool SetValue(int completed);
    // SetProgressState(window, TBPF_NOPROGRESS): the button shows no progress
    // until the next value. True without an interface or on success.
    bool ClearState();

    bool HasInterface() const { return list_ != nullptr; }
    // Active from construction: the destructor clears the button's progress.
    bool IsActive() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    // Set when a second progress control is set up: the 32-bit progress
    // events then leave the button alone (their handlers test this flag).
    bool IsDisabled() const { return disabled_; }
    void SetDisabled(bool disabled) { disabled_ = disabled; }

private:
    HWND window_ = nullptr;
    ULONGLONG total_ = 0;
    ComPtr<ITaskbarList3> list_;
    bool active_ = true;
    bool disabled_ = false;
};
