// The hiding half of the balloon tip on a real tracking tooltip: the
// control's message map, the tooltip's and the watched window's subclasses,
// and what its destruction leaves behind.
#include "stubs/setup/nativeui/BalloonTip.h"

#include "stubs/setup/nativeui/InstallerUnits.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include "tests/support/nativeui/FakeControlHost.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <memory>

using namespace control_test;

namespace {

LONG_PTR WindowProcedure(HWND window) { return GetWindowLongPtrW(window, GWLP_WNDPROC); }

// A tracking balloon as the edit controls make it, created for tool (the
// system makes tool's top-level window its owner), with tool added by handle.
HWND MakeBalloon(HWND tool) {
    HWND tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_NOFADE | TTS_BALLOON, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, tool, nullptr, nullptr, nullptr);
    if (!tooltip)
        return nullptr;
    TOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V1_SIZE;
    info.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = tool;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = const_cast<wchar_t*>(L"Only digits here");
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tooltip, TTM_SETTITLEW, TTI_ERROR, reinterpret_cast<LPARAM>(L"Wrong character"));
    return tooltip;
}

// Shows the balloon at the tool's window, as the showing half will.
void ShowBalloon(BalloonTip& tip, HWND tool) {
    TOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V1_SIZE;
    info.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = tool;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    RECT rect = {};
    GetWindowRect(tool, &rect);
    SendMessageW(tip.GetTooltipWindow(), TTM_TRACKPOSITION, 0, MAKELPARAM(rect.left + 20, rect.bottom));
    SendMessageW(tip.GetTooltipWindow(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    tip.SetShown(true);
}

class BalloonTipFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dialog_.Open(120, 120, 360, 160, L"Balloon"));
        host_.window = dialog_;
        record_ = std::make_unique<MergedControlRecord>(RecordValues(L"D1", L"Digits", L"MaskedEdit", 12, 12, 180, 18, 0x3));
        edit_ = std::make_unique<TestEditControl>(&host_, nullptr);
        edit_->SetRecord(record_.get());
        edit_->Create();
        edit_->Show(true);
        ASSERT_NE(nullptr, edit_->GetWindow());
    }
    void TearDown() override {
        edit_.reset();
        dialog_.DestroyWindow();
    }

    BalloonTip& Tip() { return edit_->GetBalloonTip(); }
    HWND Edit() { return edit_->GetWindow(); }
    void AttachBalloon() {
        HWND tooltip = MakeBalloon(Edit());
        ASSERT_NE(nullptr, tooltip);
        ASSERT_TRUE(Tip().AttachTooltipWindow(tooltip, Edit()));
        ASSERT_TRUE(Tip().WatchWindow(Edit()));
    }
    bool BalloonVisible() { return IsWindowVisible(Tip().GetTooltipWindow()) != FALSE; }

    FakeControlHost host_;
    TestDialogWindow dialog_;
    std::unique_ptr<MergedControlRecord> record_;
    std::unique_ptr<TestEditControl> edit_;
};

}  // namespace

TEST_F(BalloonTipFixture, TheControlsMessagesHideAShownTip) {
    AttachBalloon();
    const struct {
        const char* label;
        UINT message;
        WPARAM wParam;
        bool hides;
    } rows[] = {
        {"WM_USER+400", WM_USER + 400, 0, true},
        {"WM_COMMAND code 0", WM_COMMAND, MAKEWPARAM(5, 0), true},
        {"WM_COMMAND EN_CHANGE", WM_COMMAND, MAKEWPARAM(5, EN_CHANGE), false},
        {"WM_TIMER of another timer", WM_TIMER, 99, false},
        {"WM_TIMER of the tip", WM_TIMER, 0, true},  // wParam set below
        {"WM_SETFOCUS", WM_SETFOCUS, 0, false},
    };
    for (const auto& row : rows) {
        // Pumped before, not after, the tip is shown: other test programs on
        // the display take the activation, and our deactivation hides the tip.
        PumpMessagesFor(50);
        ShowBalloon(Tip(), Edit());
        ASSERT_TRUE(Tip().IsShown());
        EXPECT_TRUE(BalloonVisible()) << row.label;
        const WPARAM wParam = row.message == WM_TIMER && row.wParam == 0 ? Tip().GetTimerId() : row.wParam;
        if (row.message == WM_TIMER && row.wParam == 0)
            SetTimer(Edit(), Tip().GetTimerId(), 60000, nullptr);
        SendMessageW(Edit(), row.message, wParam, 0);
        EXPECT_EQ(!row.hides, Tip().IsShown()) << row.label;
        EXPECT_EQ(!row.hides, BalloonVisible()) << row.label;
        Tip().Hide(Edit());
    }
    // A move of the control's window hides it too.
    ShowBalloon(Tip(), Edit());
    SetWindowPos(Edit(), nullptr, 20, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(Tip().IsShown());
    EXPECT_FALSE(BalloonVisible());

    // The text request of a tool is answered by the map.
    NMHDR request = {Edit(), 0, static_cast<UINT>(TTN_GETDISPINFOW)};
    LRESULT result = 1;
    EXPECT_TRUE(Tip().ProcessWindowMessage(Edit(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request), result));
    EXPECT_EQ(0, result);
}

TEST_F(BalloonTipFixture, KeysAndClicksInTheWatchedWindowOrTheBalloonHideIt) {
    AttachBalloon();
    ShowBalloon(Tip(), Edit());
    PumpMessagesFor(150);
    EXPECT_TRUE(SaveWholeWindowPng(Tip().GetTooltipWindow(), ScreenshotPath(L"control_base_balloon")));
    Tip().Hide(Edit());
    for (UINT message : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_LBUTTONDOWN), static_cast<UINT>(WM_RBUTTONDOWN)}) {
        ShowBalloon(Tip(), Edit());
        SendMessageW(Edit(), message, message == WM_KEYDOWN ? 'A' : 0, 0);
        EXPECT_FALSE(Tip().IsShown()) << message;
        EXPECT_FALSE(BalloonVisible()) << message;
    }
    // The key still reaches the edit.
    SendMessageW(Edit(), WM_CHAR, L'k', 1);
    EXPECT_EQ(L"k", WindowText(Edit()));

    for (UINT message : {static_cast<UINT>(WM_LBUTTONDOWN), static_cast<UINT>(WM_RBUTTONDOWN)}) {
        ShowBalloon(Tip(), Edit());
        SendMessageW(Tip().GetTooltipWindow(), message, 0, 0);
        EXPECT_FALSE(Tip().IsShown()) << message;
        EXPECT_FALSE(BalloonVisible()) << message;
    }
    // Deactivating the application ends it; activating it does not.
    ShowBalloon(Tip(), Edit());
    SendMessageW(Tip().GetTooltipWindow(), WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(BalloonVisible());
    SendMessageW(Tip().GetTooltipWindow(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(BalloonVisible());
    EXPECT_FALSE(Tip().IsShown());
}

TEST(BalloonTipLifetime, DestructionGivesTheWindowsBackTheirProcedures) {
    TestDialogWindow owner;
    ASSERT_TRUE(owner.Open(100, 100, 200, 100, L"Owner"));
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 150, 20, owner, nullptr,
                                nullptr, nullptr);
    HWND tooltip = MakeBalloon(edit);
    ASSERT_NE(nullptr, tooltip);
    const LONG_PTR editProcedure = WindowProcedure(edit);
    const LONG_PTR tooltipProcedure = WindowProcedure(tooltip);
    {
        BalloonTip tip;
        ASSERT_TRUE(tip.AttachTooltipWindow(tooltip, edit));
        ASSERT_TRUE(tip.WatchWindow(edit));
        ASSERT_TRUE(tip.WatchWindow(edit));  // once a window
        EXPECT_EQ(1u, tip.GetWatchCount());
        EXPECT_FALSE(tip.AttachTooltipWindow(tooltip, edit));
        EXPECT_NE(editProcedure, WindowProcedure(edit));
        EXPECT_NE(tooltipProcedure, WindowProcedure(tooltip));
    }
    // Both subclasses were removed before their objects went: the windows
    // run their own procedures again and keep working.
    EXPECT_EQ(editProcedure, WindowProcedure(edit));
    EXPECT_EQ(tooltipProcedure, WindowProcedure(tooltip));
    SendMessageW(edit, WM_KEYDOWN, 'A', 0);
    SendMessageW(edit, WM_CHAR, L'z', 1);
    EXPECT_EQ(L"z", WindowText(edit));
    SendMessageW(tooltip, WM_LBUTTONDOWN, 0, 0);
    owner.DestroyWindow();
}

TEST(BalloonTipLifetime, AWindowDestroyedFirstDropsItsEntry) {
    TestDialogWindow owner;
    ASSERT_TRUE(owner.Open(100, 100, 200, 100, L"Owner"));
    HWND first = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 10, 150, 20, owner, nullptr, nullptr, nullptr);
    HWND second = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 40, 150, 20, owner, nullptr, nullptr, nullptr);
    HWND tooltip = MakeBalloon(first);
    BalloonTip tip;
    ASSERT_TRUE(tip.AttachTooltipWindow(tooltip, first));
    EXPECT_EQ(owner.GetHwnd(), GetWindow(tooltip, GW_OWNER));
    ASSERT_TRUE(tip.WatchWindow(first));
    ASSERT_TRUE(tip.WatchWindow(second));
    ASSERT_EQ(2u, tip.GetWatchCount());

    ASSERT_TRUE(DestroyWindow(second));
    EXPECT_EQ(1u, tip.GetWatchCount());
    EXPECT_FALSE(tip.IsWatching(second));
    EXPECT_TRUE(tip.IsWatching(first));
    ASSERT_TRUE(DestroyWindow(first));
    EXPECT_EQ(0u, tip.GetWatchCount());
    // The tooltip dies with its owner, the top-level window; the tip lets go
    // of it and has nothing left to deactivate.
    owner.DestroyWindow();
    EXPECT_FALSE(IsWindow(tooltip));
    EXPECT_EQ(nullptr, tip.GetTooltipWindow());
    tip.SetShown(true);
    tip.Hide(first);
    EXPECT_TRUE(tip.IsShown());
}
