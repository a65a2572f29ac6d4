#include "stubs/setup/nativeui/BalloonTip.h"

#include "platform/ui/WindowBase.h"

#include <commctrl.h>

namespace {

constexpr UINT kMsgHideBalloon = WM_USER + 400;

// Ends the tracking of tooltip for the tool toolWindow.
void TrackDeactivate(HWND tooltip, HWND toolWindow) {
    TOOLINFOW tool = {};
    // The version-1 size is what every comctl32 accepts for a lookup.
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_TRACK;
    tool.hwnd = toolWindow;
    tool.uId = reinterpret_cast<UINT_PTR>(toolWindow);
    SendMessageW(tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace

// The subclass of the tracking tooltip window itself.
class BalloonTip::TooltipSubclass : public WindowBase {
public:
    TooltipSubclass(BalloonTip* owner, HWND toolWindow) : owner_(owner), toolWindow_(toolWindow) {}

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT&) override {
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            Deactivate(window);
            break;
        case WM_ACTIVATEAPP:
            if (!wParam)
                Deactivate(window);
            break;
        default:
            break;
        }
        return false;  // the tooltip's own handling follows
    }

private:
    void Deactivate(HWND window) {
        TrackDeactivate(window, toolWindow_);
        owner_->shown_ = false;
    }

    BalloonTip* owner_;
    HWND toolWindow_;
};

// The watcher of a window a tip has been shown for.
class BalloonTip::WindowWatcher : public WindowBase {
public:
    explicit WindowWatcher(BalloonTip* owner) : owner_(owner) {}

    // The BalloonTip is going away: nothing may reach it any more.
    void OwnerGone() { owner_ = nullptr; }

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM, LPARAM, LRESULT&) override {
        switch (message) {
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if (owner_)
                owner_->Hide(window);
            break;
        default:
            break;
        }
        return false;
    }

    // The window died first: the entry goes, which deletes this object
    // (already detached by the layer, so no subclass is touched).
    void OnFinalMessage(HWND window) override {
        if (owner_)
            owner_->DropWatcher(window);
    }

private:
    BalloonTip* owner_;
};

BalloonTip::BalloonTip() = default;

BalloonTip::~BalloonTip() {
    // Each watcher's destructor removes its subclass before its memory goes.
    for (auto& entry : watchers_)
        entry.second->OwnerGone();
    watchers_.clear();
    // Gives the tooltip window back the procedure it had before.
    tooltip_.reset();
}

bool BalloonTip::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_NOTIFY:
        if (lParam && reinterpret_cast<const NMHDR*>(lParam)->code == TTN_GETDISPINFOW) {
            result = 0;
            return true;
        }
        return false;
    case WM_WINDOWPOSCHANGED:
    case kMsgHideBalloon:
        Hide(window);
        return false;
    case WM_COMMAND:
        if (HIWORD(wParam) == 0)
            Hide(window);
        return false;
    case WM_TIMER:
        if (wParam != GetTimerId())
            return false;
        Hide(window);
        KillTimer(window, GetTimerId());
        result = 0;
        return true;
    default:
        return false;
    }
}

void BalloonTip::Hide(HWND toolWindow) {
    HWND tooltip = GetTooltipWindow();
    if (!tooltip || !shown_)
        return;
    TrackDeactivate(tooltip, toolWindow);
    shown_ = false;
}

bool BalloonTip::AttachTooltipWindow(HWND tooltip, HWND toolWindow) {
    if (GetTooltipWindow())
        return false;
    auto subclass = std::make_unique<TooltipSubclass>(this, toolWindow);
    if (!subclass->SubclassWindow(tooltip))
        return false;
    tooltip_ = std::move(subclass);
    return true;
}

HWND BalloonTip::GetTooltipWindow() const { return tooltip_ ? tooltip_->GetHwnd() : nullptr; }

bool BalloonTip::WatchWindow(HWND window) {
    if (IsWatching(window))
        return true;
    auto watcher = std::make_unique<WindowWatcher>(this);
    if (!watcher->SubclassWindow(window))
        return false;
    // A stale entry of a destroyed window whose handle came back is replaced.
    watchers_[window] = std::move(watcher);
    return true;
}

bool BalloonTip::IsWatching(HWND window) const {
    auto found = watchers_.find(window);
    return found != watchers_.end() && found->second->GetHwnd() == window;
}

void BalloonTip::DropWatcher(HWND window) {
    auto found = watchers_.find(window);
    if (found != watchers_.end() && !found->second->GetHwnd())
        watchers_.erase(found);
}
