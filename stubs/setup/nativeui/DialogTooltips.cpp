/*
 * Shows two kinds of tips for a dialog: hover tips whose text is fetched on demand, and one
 * balloon that is placed by code and hidden by a timer or by user input. Controls are collected
 * with AddEntry before Create registers them, and a control's position in that list is the index
 * handed to the text source. ProcessWindowMessage answers the text requests and ends the balloon
 * on commands, moves and its timer. The tip windows are created on first need and reused while
 * they exist.
 */
#include "stubs/setup/nativeui/DialogTooltips.h"

#include "platform/ui/WindowBase.h"

#include <commctrl.h>

namespace {

// A tooltip window finds a tool by its owner and id together, so the messages that add, change and
// delete a tool must all be built from the same dialog and control.
TOOLINFOW ToolFor(HWND dialog, HWND control, UINT flags) {
    TOOLINFOW tool = {};
    // The version-1 size is what every comctl32 accepts.
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    tool.uFlags = flags;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    return tool;
}

}  // namespace

// A control's window the balloon was shown for: keys and clicks in it end
// the balloon; the control handles them as usual.
class DialogTooltips::ControlWatcher : public WindowBase {
public:
    explicit ControlWatcher(DialogTooltips* owner) : owner_(owner) {}

    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&) override {
        if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)
            owner_->HideBalloon();
        return false;
    }

private:
    DialogTooltips* owner_;
};

DialogTooltips::DialogTooltips() = default;

DialogTooltips::~DialogTooltips() {
    // The watchers point back to this object, so they go before anything else is torn down.
    watchers_.clear();
    // Owned popups die with the dialog; with the dialog gone their handles
    // may already name other windows.
    if (!dialog_ || !IsWindow(dialog_))
        return;
    KillTimer(dialog_, GetTimerId());
    if (tooltip_ && IsWindow(tooltip_))
        ::DestroyWindow(tooltip_);
    if (balloon_ && IsWindow(balloon_))
        ::DestroyWindow(balloon_);
}

void DialogTooltips::RemoveTools() {
    if (!tooltip_ || !IsWindow(tooltip_))
        return;
    for (HWND control : entries_) {
        TOOLINFOW tool = ToolFor(dialog_, control, TTF_IDISHWND);
        SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void DialogTooltips::Clear() {
    // The handles in the list are the keys of the tools, so the tools must be removed before the
    // list is emptied.
    RemoveTools();
    entries_.clear();
}

void DialogTooltips::AddEntry(HWND control) { entries_.push_back(control); }

void DialogTooltips::Create(HWND dialog, TextSource source) {
    dialog_ = dialog;
    source_ = std::move(source);
    if (entries_.empty())
        return;
    if (!tooltip_ || !IsWindow(tooltip_)) {
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                   nullptr, nullptr);
        if (!tooltip_)
            return;
        SetWindowPos(tooltip_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        // TTF_SUBCLASS lets the tooltip see the control's mouse messages itself, so the dialog has
        // none to relay.
        TOOLINFOW tool = ToolFor(dialog, entries_[i], TTF_IDISHWND | TTF_SUBCLASS);
        GetClientRect(entries_[i], &tool.rect);
        // The text is requested with TTN_GETDISPINFOW when a tip is about to appear, so it can
        // differ from one showing to the next.
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        tool.lParam = static_cast<LPARAM>(i);
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // Setting a maximum width also turns on line breaks in the tip.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
}

bool DialogTooltips::ProcessWindowMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) {
    switch (message) {
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header || header->code != TTN_GETDISPINFOW || header->hwndFrom != tooltip_ || !tooltip_)
            return false;
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        // The tool id is the control's window (TTF_IDISHWND); lParam holds
        // the index we gave.
        size_t index = static_cast<size_t>(info->lParam);
        // The index is used only while it still names the requesting control. Otherwise the list
        // is searched by handle, and for a control listed twice the last position wins.
        if (index >= entries_.size() || reinterpret_cast<HWND>(header->idFrom) != entries_[index]) {
            index = entries_.size();
            for (size_t i = 0; i < entries_.size(); ++i)
                if (reinterpret_cast<HWND>(header->idFrom) == entries_[i])
                    index = i;
            if (index == entries_.size())
                return false;
        }
        // The tooltip reads the text after this handler has returned, so it is held in a member
        // and not in a local.
        textBuffer_ = source_ ? source_(index) : std::wstring();
        info->lpszText = const_cast<wchar_t*>(textBuffer_.c_str());
        info->hinst = nullptr;
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
        result = 0;
        return true;
    }
    case WM_COMMAND:
        // Code 0 covers button clicks and menu commands; notifications such as an edit change
        // leave the balloon up.
        if (HIWORD(wParam) == 0)
            HideBalloon();
        return false;
    // The balloon stands at a fixed screen position and would stay behind when the dialog moves.
    case WM_WINDOWPOSCHANGED:
    case kMsgHideBalloon:
        HideBalloon();
        return false;
    case WM_TIMER:
        if (wParam != GetTimerId())
            return false;
        // Window timers repeat, so this one is stopped at its first tick.
        KillTimer(dialog, wParam);
        HideBalloon();
        result = 0;
        return true;
    default:
        return false;
    }
}

void DialogTooltips::ShowBalloon(HWND dialog, HWND control, const std::wstring& title, const std::wstring& text,
                                 int icon) {
    if (!control || !IsWindow(control))
        return;
    dialog_ = dialog;
    // The old balloon is hidden while balloonTool_ still names the control it belongs to.
    HideBalloon();
    if (!balloon_ || !IsWindow(balloon_)) {
        balloon_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_BALLOON | TTS_NOFADE | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, nullptr, nullptr);
        if (!balloon_)
            return;
    }
    // A control is subclassed once, however often a balloon is shown for it. If subclassing fails
    // the balloon still appears, but input in the control does not end it.
    bool watched = false;
    for (const auto& watcher : watchers_)
        if (watcher->GetHwnd() == control)
            watched = true;
    if (!watched) {
        auto watcher = std::make_unique<ControlWatcher>(this);
        if (watcher->SubclassWindow(control))
            watchers_.push_back(std::move(watcher));
    }

    if (balloonTool_ && balloonTool_ != control) {
        TOOLINFOW old = ToolFor(dialog, balloonTool_, TTF_IDISHWND);
        SendMessageW(balloon_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&old));
    }
    // TTF_TRACK leaves showing and placing to the messages below instead of the mouse, and
    // TTF_ABSOLUTE puts the balloon exactly at the given point.
    TOOLINFOW tool = ToolFor(dialog, control, TTF_TRACK | TTF_IDISHWND | TTF_ABSOLUTE);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    if (balloonTool_ != control)
        SendMessageW(balloon_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // For a control that already has the tool, nothing is added above, and this message alone
    // brings in the new text.
    SendMessageW(balloon_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(balloon_, TTM_SETTITLEW, static_cast<WPARAM>(icon), reinterpret_cast<LPARAM>(title.c_str()));
    SendMessageW(balloon_, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
    balloonTool_ = control;

    // 10 pixels past the text's last character; the middle of the control
    // when that lies outside it (an empty text or a control without
    // EM_POSFROMCHAR).
    RECT bounds = {};
    GetWindowRect(control, &bounds);
    POINT at = {bounds.left + (bounds.right - bounds.left) / 2, bounds.top + (bounds.bottom - bounds.top) / 2};
    int length = GetWindowTextLengthW(control);
    LRESULT position = SendMessageW(control, EM_POSFROMCHAR, length > 0 ? length - 1 : 0, 0);
    if (position != -1) {
        // The casts keep negative positions of scrolled text negative, so that the bounds test can
        // reject them. A last character at (120,3) in a borderless 200 x 20 control at (300,200)
        // gives the screen point (430,213), which lies inside and is used.
        POINT end = {static_cast<short>(LOWORD(position)) + 10, static_cast<short>(HIWORD(position)) + 10};
        ClientToScreen(control, &end);
        if (PtInRect(&bounds, end))
            at = end;
    }
    // The position is set before activation so that the balloon does not first appear somewhere
    // else.
    SendMessageW(balloon_, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(balloon_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    // Setting the same id again restarts the countdown, so a second balloon gets its full time.
    SetTimer(dialog, GetTimerId(), kBalloonMilliseconds, nullptr);
    balloonShown_ = true;
}

// The flag makes repeated calls harmless, which matters because moves, commands and watched input
// all end up here. The timer is left running; its tick stops it and finds nothing more to hide.
void DialogTooltips::HideBalloon() {
    if (!balloonShown_)
        return;
    if (balloon_ && IsWindow(balloon_)) {
        TOOLINFOW tool = ToolFor(dialog_, balloonTool_, TTF_IDISHWND | TTF_TRACK);
        SendMessageW(balloon_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    }
    balloonShown_ = false;
}
