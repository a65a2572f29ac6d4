#pragma once
// A dialog's tooltips: one tool per control that had a non-empty tooltip at
// the build, its text fetched through TTN_GETDISPINFOW, and one tracking
// balloon for ShowBalloonTip that hides on a timer (5000 ms), on commands,
// on the dialog's moves and on WM_USER+400. UI thread only.
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DialogTooltips {
public:
    // The text for the tool of entry index.
    using TextSource = std::function<std::wstring(size_t index)>;
    static constexpr int kMaxTipWidth = 300;
    static constexpr UINT kBalloonMilliseconds = 5000;
    // The message that hides the balloon.
    static constexpr UINT kMsgHideBalloon = WM_USER + 400;

    DialogTooltips();
    ~DialogTooltips();
    DialogTooltips(const DialogTooltips&) = delete;
    DialogTooltips& operator=(const DialogTooltips&) = delete;

    // Empties the tool list (the tools of the tooltip window go too).
    void Clear();
    // Adds an entry for a control's window, text through the callback.
    void AddEntry(HWND control);
    // Makes the tooltip window once (topmost) and adds a tool per entry on
    // the dialog window; the texts come from source.
    void Create(HWND dialog, TextSource source);
    // Dispatch stage: TTN_GETDISPINFOW for an entry's index, and the hiding
    // of the balloon. True when handled (then result holds the answer).
    bool ProcessWindowMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Shows the balloon at the control's text end (see ShowBalloonTip).
    void ShowBalloon(HWND dialog, HWND control, const std::wstring& title, const std::wstring& text, int icon);
    void HideBalloon();
    bool IsBalloonShown() const { return balloonShown_; }

    size_t GetEntryCount() const { return entries_.size(); }
    HWND GetEntryWindow(size_t index) const { return index < entries_.size() ? entries_[index] : nullptr; }
    HWND GetTooltipWindow() const { return tooltip_; }
    HWND GetBalloonWindow() const { return balloon_; }
    // The timer id on the dialog window.
    UINT_PTR GetTimerId() const { return reinterpret_cast<UINT_PTR>(this); }

private:
    class ControlWatcher;
    void RemoveTools();

    std::vector<HWND> entries_;
    std::vector<std::unique_ptr<ControlWatcher>> watchers_;
    HWND dialog_ = nullptr;
    HWND tooltip_ = nullptr;
    HWND balloon_ = nullptr;
    HWND balloonTool_ = nullptr;
    bool balloonShown_ = false;
    TextSource source_;
    std::wstring textBuffer_;
};
