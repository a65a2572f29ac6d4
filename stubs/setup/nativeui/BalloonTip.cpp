#include "stubs/setup/nativeui/BalloonTip.h"

#include "platform/ui/WindowBase.h"

#include <commctrl.h>
#include <cstddef>

namespace {

constexpr UINT kMsgHideBalloon = WM_USER + 400;
constexpr DWORD kTooltipStyle = WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_NOFADE | TTS_BALLOON;
static_assert(kTooltipStyle == 0x80000063, "balloon tooltip style");
constexpr UINT kToolFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
static_assert(kToolFlags == 0xA1, "balloon tool flags");
constexpr UINT kHideAfterMilliseconds = 5000;
constexpr LPARAM kMaxTipWidth = 300;
// The size that carries lParam too (TTTOOLINFOW_V2_SIZE, which is no
// constant expression): what every comctl32 from version 5.80 takes.
constexpr UINT kToolInfoSize = offsetof(TOOLINFOW, lpReserved);
static_assert(kToolInfoSize == 44, "tool info size");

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

bool BalloonTip::Show(HWND toolWindow, const std::wstring& title, const std::wstring& text, POINT screenPoint) {
    if (!toolWindow)
        return false;
    HWND tooltip = GetTooltipWindow();
    if (!tooltip) {
        tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, kTooltipStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, toolWindow, nullptr, GetModuleHandleW(nullptr),
                                  nullptr);
        if (!tooltip)
            return false;
        if (!AttachTooltipWindow(tooltip, toolWindow)) {
            ::DestroyWindow(tooltip);
            return false;
        }
    }
    WatchWindow(toolWindow);

    TOOLINFOW tool = {};
    tool.cbSize = kToolInfoSize;
    tool.uFlags = kToolFlags;
    tool.hwnd = toolWindow;
    tool.uId = reinterpret_cast<UINT_PTR>(toolWindow);
    // The tooltip copies the text; the buffer only has to live for the calls.
    std::wstring textCopy = text;
    tool.lpszText = &textCopy[0];
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip, TTM_SETTITLEW, TTI_ERROR, reinterpret_cast<LPARAM>(title.c_str()));
    SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
    SendMessageW(tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(screenPoint.x, screenPoint.y));
    SendMessageW(tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    SetTimer(toolWindow, GetTimerId(), kHideAfterMilliseconds, nullptr);
    shown_ = true;
    return true;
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
