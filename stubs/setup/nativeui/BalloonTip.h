#pragma once
// The balloon tool-tip that every control carries: a tracking tooltip window
// (created when the first tip is shown), a subclass of
// that tooltip window, and a watcher subclass on every window a tip has been
// shown for. Show puts an error balloon up (the edit controls' mask errors);
// the rest hides it.
//
// The tool of a tip is the window it is shown for, identified by its handle
// (TTF_IDISHWND). Everything here runs on the thread that owns the control's
// window.
#include <windows.h>
#include <map>
#include <memory>
#include <string>

class BalloonTip {
public:
    BalloonTip();
    // Removes the watchers (each is told its owner is gone, then its
    // subclass is removed and it is deleted) and gives the tooltip window
    // back its own procedure. The tooltip window itself belongs to the
    // control's top-level window and dies with it.
    ~BalloonTip();
    BalloonTip(const BalloonTip&) = delete;
    BalloonTip& operator=(const BalloonTip&) = delete;

    // The control's part of the message map, ahead of the reflection. window
    // is the control's own window (the tool). TTN_GETDISPINFOW: handled, 0.
    // WM_WINDOWPOSCHANGED, WM_USER+400 and WM_COMMAND with notification code
    // 0: hides a shown tip, not handled. WM_TIMER with GetTimerId: hides the
    // tip and kills the timer, handled. Anything else: not handled.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Shows the tip for toolWindow (the control's window) at screenPoint:
    // creates the tooltip window on first use ("tooltips_class32",
    // WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_NOFADE | TTS_BALLOON,
    // owned by toolWindow) and attaches it, watches toolWindow, registers the
    // tool (TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE) with text, the error
    // icon with title, at most 300 pixels wide, tracks it at the point and
    // starts the 5000 ms hide timer on toolWindow. False when the tooltip
    // window cannot be made.
    bool Show(HWND toolWindow, const std::wstring& title, const std::wstring& text, POINT screenPoint);

    // When the tooltip window exists and the tip is shown: TTM_TRACKACTIVATE
    // FALSE for the tool toolWindow, and the shown flag cleared.
    void Hide(HWND toolWindow);

    // Takes the tooltip window (created by the caller on the control's
    // thread) and subclasses it: WM_LBUTTONDOWN, WM_RBUTTONDOWN and the
    // application's deactivation end its tracking for the tool toolWindow
    // (the control's window, which the tooltip was created for: the system
    // records a popup's owner as the top-level window, not the control).
    // False when a tooltip is already attached or the subclass fails.
    bool AttachTooltipWindow(HWND tooltip, HWND toolWindow);
    // The attached tooltip window, or null (also once it was destroyed).
    HWND GetTooltipWindow() const;
    // Subclasses window once with a watcher: WM_KEYDOWN, WM_LBUTTONDOWN and
    // WM_RBUTTONDOWN there hide the tip, then go on unchanged. The entry
    // drops itself when the window is destroyed first. False when the
    // subclass fails; true when the window was already watched.
    bool WatchWindow(HWND window);
    bool IsWatching(HWND window) const;
    // The number of watcher entries (a destroyed window's is gone).
    size_t GetWatchCount() const { return watchers_.size(); }

    bool IsShown() const { return shown_; }
    void SetShown(bool shown) { shown_ = shown; }
    // The identifier of the hide timer: this object's address.
    UINT_PTR GetTimerId() const { return reinterpret_cast<UINT_PTR>(this); }

private:
    class TooltipSubclass;
    class WindowWatcher;
    friend class WindowWatcher;

    // Called by a watcher whose window received WM_NCDESTROY.
    void DropWatcher(HWND window);

    std::unique_ptr<TooltipSubclass> tooltip_;
    std::map<HWND, std::unique_ptr<WindowWatcher>> watchers_;
    bool shown_ = false;
};
