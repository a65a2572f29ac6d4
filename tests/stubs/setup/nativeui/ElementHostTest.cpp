// The element host in a dialog: tab order through IsDialogMessage, keys,
// mouse, mnemonics, the joined text, posted element messages, timers, and
// the progress and group-box drawing probed at computed points.
#include <gtest/gtest.h>

#include "stubs/setup/nativeui/ButtonElement.h"
#include "stubs/setup/nativeui/CheckBoxElement.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include "stubs/setup/nativeui/GroupBoxElement.h"
#include "stubs/setup/nativeui/ProgressElement.h"
#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/WindowMessages.h"
#include "tests/support/nativeui/FramesShotPath.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/WineCheck.h"
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

// Puts real element hosts in a modeless dialog built from an in-memory template, drives them with
// window messages, and checks focus, click counts, text and pixels. One fixture owns the dialog
// and its background brush; a second builds on it with one host holding three elements, followed
// by an EDIT. Posted input goes through Pump, so the dialog manager sees it first, while messages
// sent directly test the host's own answer alone. Clicks are counted in a shared listener, and
// what the dialog procedure counts comes back through the state stored in DWLP_USER.
constexpr COLORREF kDialogBack = RGB(255, 255, 255);
constexpr COLORREF kBar = RGB(255, 0, 0);
constexpr COLORREF kTrack = RGB(0, 0, 255);
constexpr COLORREF kBorder = RGB(0, 128, 0);

struct Clicks : ElementClickListener {
    std::map<VisualElement*, int> count;
    void OnElementClick(VisualElement* element) override { ++count[element]; }
    // Looking up an element inserts a zero entry, so an empty map proves that nothing was clicked
    // only as long as Of has not been called before.
    int Of(VisualElement* element) { return count[element]; }
};

// Reached by the dialog procedure through a raw pointer, so it has to outlive the dialog window.
// The fixture keeps it as a member and destroys the window in TearDown.
struct DialogState {
    HBRUSH background = nullptr;
    int okCommands = 0;
};

INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            return FALSE;
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
            // The colour messages are among the few whose result a dialog procedure returns
            // directly instead of through DWLP_MSGRESULT. The brush stays owned by the fixture.
            return reinterpret_cast<INT_PTR>(state->background);
        // A non-zero lParam is the window handle of the control that sent the command. Commands
        // from any other control, or with no control at all, fall through to the IDOK count.
        case WM_COMMAND:
            // A host's mnemonic comes back as its own command: reflect it.
            if (lParam) {
                wchar_t name[64] = {};
                GetClassNameW(reinterpret_cast<HWND>(lParam), name, 64);
                if (wcscmp(name, ElementHost::kClassName) == 0) {
                    // The original wParam and lParam are passed on unchanged, so the host gets the
                    // same command it would have raised itself. Returning here keeps a host's
                    // command out of okCommands.
                    SendMessageW(reinterpret_cast<HWND>(lParam), OCM_COMMAND, wParam, lParam);
                    return TRUE;
                }
            }
            // The dialog manager turns an Enter that the focused control does not claim into IDOK.
            // This count therefore shows whether a key press escaped the host.
            if (LOWORD(wParam) == IDOK)
                ++state->okCommands;
            return TRUE;
        }
    }
    TW_CATCH_AND_PRESENT(dialog)
    return FALSE;
}

// An empty dialog template (no font, no controls).
HWND CreateTestDialog(DialogState* state) {
    // A DLGTEMPLATE must start on a DWORD boundary. The zeroed words after its 18-byte header
    // serve as the empty menu, class and title entries, and the zero item count means that no
    // controls follow. DS_SETFONT is not set, so no font data is expected either.
    alignas(4) WORD buffer[32] = {};
    auto* tmpl = reinterpret_cast<DLGTEMPLATE*>(buffer);
    tmpl->style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME;
    tmpl->cx = 300;
    tmpl->cy = 200;
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), tmpl, nullptr, TestDialogProc,
                                             reinterpret_cast<LPARAM>(state));
    // The template's size is in dialog units, which depend on the font. Resizing to a client area
    // of 420 by 320 pixels makes the pixel positions used by the tests fit on every system.
    RECT rect = {0, 0, 420, 320};
    AdjustWindowRectEx(&rect, WS_POPUP | WS_CAPTION, FALSE, WS_EX_DLGMODALFRAME);
    SetWindowPos(dialog, HWND_TOP, 40, 40, rect.right - rect.left, rect.bottom - rect.top, SWP_SHOWWINDOW);
    return dialog;
}

// Each coordinate is packed as a signed 16-bit half, so a point left of the host survives: -30
// becomes 0xFFE2 and reads back as -30.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<short>(x), static_cast<short>(y)); }
// The centre of the rectangle: {5, 5, 85, 45} gives (45, 25).
LPARAM At(const RECT& r) { return At((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

class ElementHostTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        state_.background = CreateSolidBrush(kDialogBack);
        dialog_ = CreateTestDialog(&state_);
        ASSERT_NE(dialog_, nullptr);
    }
    void TearDown() override {
        // The window goes before the brush, because the dialog procedure hands out that brush
        // whenever something is painted. Child windows go with the dialog, before the derived
        // fixture's host and element members are destructed.
        if (dialog_)
            DestroyWindow(dialog_);
        DeleteObject(state_.background);
    }

    // Serves the queue as a dialog's message loop does.
    void Pump() {
        // Each round empties the queue and then waits up to 10 ms for more, so messages posted in
        // answer to earlier ones are served too.
        for (int round = 0; round < 3; ++round) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                // IsDialogMessageW handles Tab, Enter and mnemonics and dispatches what it
                // accepts. A message it took must not be dispatched a second time.
                if (!IsDialogMessageW(dialog_, &message)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    // A key press and release posted to the focus window.
    void Key(UINT key) {
        // The low word is a repeat count of 1, the high word the scan code.
        LPARAM data = MAKELPARAM(1, MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        PostMessageW(GetFocus(), WM_KEYDOWN, key, data);
        Pump();
        // The focus is read again because the key-down may have moved it, as Tab does. Bits 30 and
        // 31 mark the key as previously down and now released.
        PostMessageW(GetFocus(), WM_KEYUP, key, data | 0xC0000000);
        Pump();
    }

    DialogState state_;
    HWND dialog_ = nullptr;
};

// A host with buttons A and B and a check box, followed by an EDIT.
class ElementKeysTest : public ElementHostTest {
protected:
    void SetUp() override {
        ElementHostTest::SetUp();
        // A failed ASSERT only leaves the function it stands in, so the base SetUp returns here
        // even when it has no dialog to offer.
        if (HasFatalFailure())
            return;
        ASSERT_NE(host_.CreateHost(dialog_, {10, 10, 310, 60}, WS_VISIBLE, 100), nullptr);
        Add(a_, L"A", {5, 5, 85, 45});
        // The doubled ampersand is a literal one and the single one before x marks the mnemonic,
        // so a search that stops at the first ampersand would pick the wrong character.
        Add(b_, L"a&&b &x", {95, 5, 175, 45});
        box_.SetTabStop(true);
        box_.SetText(L"Check");
        box_.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
        box_.SetClickListener(&clicks_);
        box_.Attach(&host_, boxRect_, true, true);
        // Created after the host, so it follows the host in the dialog's tab order.
        edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 100, 200,
                                24, dialog_, reinterpret_cast<HMENU>(101), GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(edit_, nullptr);
        // With TRUE in lParam, wParam is the window to focus. The dialog manager moves the focus
        // itself, as it would for a Tab key.
        SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(host_.GetHwnd()), TRUE);
        Pump();
    }
    void Add(ButtonElement& button, const wchar_t* text, const RECT& rect) {
        button.SetTabStop(true);
        button.SetText(text);
        button.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
        button.SetClickListener(&clicks_);
        button.Attach(&host_, rect, true, true);
    }

    // Members are destructed in reverse order: the elements first, then the host they are attached
    // to, and the listener they point to last.
    Clicks clicks_;
    ElementHost host_;
    ButtonElement a_;
    ButtonElement b_;
    CheckBoxElement box_;
    const RECT boxRect_ = {185, 5, 295, 45};
    HWND edit_ = nullptr;
};

// Two levels of focus are involved: the window focus stays on the host while its focused element
// changes from A to B to the box. Only a Tab on the last element moves the window focus to the
// EDIT, and the host must then forget its focused element.
TEST_F(ElementKeysTest, TabWalksTheElementsThenLeavesForTheNextDialogControl) {
    EXPECT_EQ(GetFocus(), host_.GetHwnd());
    EXPECT_EQ(host_.GetFocusedElement(), &a_);
    SaveWholeWindowPng(dialog_, FramesShotPath(L"elements_focus_a"));
    Key(VK_TAB);
    EXPECT_EQ(host_.GetFocusedElement(), &b_);
    EXPECT_TRUE(b_.IsFocused());
    EXPECT_FALSE(a_.IsFocused());
    Key(VK_TAB);
    EXPECT_EQ(host_.GetFocusedElement(), &box_);
    EXPECT_EQ(GetFocus(), host_.GetHwnd());
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), edit_);
    EXPECT_EQ(host_.GetFocusedElement(), nullptr);
    EXPECT_FALSE(box_.IsFocused());
    // Round the dialog: back at the host's first element.
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), host_.GetHwnd());
    EXPECT_EQ(host_.GetFocusedElement(), &a_);
    EXPECT_EQ(clicks_.count.size(), 0u);
}

TEST_F(ElementKeysTest, EnterOnAButtonAndSpaceOnTheBoxNotifyOnce) {
    Key(VK_TAB);
    ASSERT_EQ(host_.GetFocusedElement(), &b_);
    Key(VK_RETURN);
    EXPECT_EQ(clicks_.Of(&b_), 1);
    EXPECT_EQ(clicks_.Of(&a_), 0);
    // Zero shows that the host kept Enter for its button and the dialog manager did not make an
    // IDOK of it.
    EXPECT_EQ(state_.okCommands, 0);
    Key(VK_TAB);
    ASSERT_EQ(host_.GetFocusedElement(), &box_);
    Key(VK_SPACE);
    EXPECT_EQ(clicks_.Of(&box_), 1);
    EXPECT_TRUE(box_.IsChecked());
    EXPECT_EQ(clicks_.Of(&b_), 1);
    SaveWholeWindowPng(dialog_, FramesShotPath(L"elements_box_checked"));
}

TEST_F(ElementKeysTest, OnlyALeftPressAndReleaseOnTheElementClicks) {
    HWND host = host_.GetHwnd();
    struct Case {
        UINT down, up;
        LPARAM downAt, upAt;
        int expected;
    };
    const RECT aRect = a_.GetRect();
    // The point (90, 48) hits no element: A ends at x 85, B starts at 95, and all three end at y
    // 45.
    const Case cases[] = {
        {WM_RBUTTONDOWN, WM_RBUTTONUP, At(boxRect_), At(boxRect_), 0},   // right click on the box
        {WM_RBUTTONDOWN, WM_RBUTTONUP, At(aRect), At(aRect), 0},         // right click on a button
        {WM_LBUTTONDOWN, WM_LBUTTONUP, At(aRect), At(90, 48), 0},        // released between elements
        {WM_LBUTTONDOWN, WM_LBUTTONUP, At(aRect), At(-30, 200), 0},      // released outside the host
        {WM_LBUTTONDOWN, WM_LBUTTONUP, At(aRect), At(aRect), 1},         // a real click
    };
    for (const Case& c : cases) {
        // Each row starts from zero, so the expected number is that row's clicks alone.
        clicks_.count.clear();
        PostMessageW(host, c.down, c.down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, c.downAt);
        Pump();
        PostMessageW(host, c.up, 0, c.upAt);
        Pump();
        EXPECT_EQ(clicks_.Of(&a_), c.expected) << c.down << " " << c.upAt;
        EXPECT_EQ(clicks_.Of(&box_), 0);
        EXPECT_FALSE(box_.IsChecked());
        // Checked after each row, including the release outside the host: a capture left behind
        // would draw later mouse input to the host.
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(ElementKeysTest, MnemonicAfterADoubledAmpersandClicksItsButton) {
    EXPECT_EQ(b_.GetMnemonic(), L'X');
    EXPECT_EQ(a_.GetMnemonic(), 0);
    // With the focus in the EDIT, the mnemonic can reach the button only by way of the dialog
    // manager.
    SetFocus(edit_);
    Pump();
    // Alt+X as the dialog sees it after TranslateMessage.
    PostMessageW(edit_, WM_SYSCHAR, L'x', MAKELPARAM(1, MapVirtualKeyW('X', MAPVK_VK_TO_VSC)) | (1 << 29));
    Pump();
    // Wine's dialog manager sends BM_CLICK, Windows' a WM_COMMAND the dialog
    // reflects; the host answers both.
    EXPECT_EQ(clicks_.Of(&b_), 1);
    EXPECT_EQ(clicks_.Of(&a_), 0);
    EXPECT_EQ(clicks_.Of(&box_), 0);
}

TEST_F(ElementKeysTest, GetTextHonoursTheBufferAndEndsWithNul) {
    HWND host = host_.GetHwnd();
    wchar_t buffer[8];
    // The filler shows how far the host writes. A size of 4 allows three characters and the NUL at
    // index 3, so index 4 must still hold Z.
    std::fill(std::begin(buffer), std::end(buffer), L'Z');
    EXPECT_EQ(SendMessageW(host, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_EQ(std::wstring(buffer), L"Aa&");
    EXPECT_EQ(buffer[4], L'Z');
    // A size of zero leaves no room even for the NUL, so the text from the previous call must
    // remain.
    EXPECT_EQ(SendMessageW(host, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_EQ(buffer[0], L'A');
    // The texts follow one another in the order of attachment, without separators and with their
    // ampersands kept: 1 + 7 + 5 = 13 characters.
    const std::wstring joined = L"Aa&&b &xCheck";
    EXPECT_EQ(SendMessageW(host, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(joined.size()));
    wchar_t whole[64] = {};
    EXPECT_EQ(GetWindowTextW(host, whole, 64), static_cast<int>(joined.size()));
    EXPECT_EQ(std::wstring(whole), joined);
}

TEST_F(ElementKeysTest, PostedMessageReachesOnlyAnElementStillInTheHost) {
    auto removed = std::make_unique<ButtonElement>();
    removed->SetClickListener(&clicks_);
    removed->Attach(&host_, {0, 0, 1, 1}, false, true);
    // Kept only as an address to compare and look up. It must not be dereferenced once the element
    // is gone, and the same holds for the host when the posted message arrives.
    ButtonElement* gone = removed.get();
    host_.PostToElement(gone, reinterpret_cast<LPARAM>(&clicks_));
    removed.reset();  // leaves the host before the message arrives
    host_.PostToElement(&a_, reinterpret_cast<LPARAM>(&clicks_));
    host_.PostToElement(&b_, 12345);  // not its listener: nothing
    Pump();
    EXPECT_EQ(clicks_.Of(&a_), 1);
    EXPECT_EQ(clicks_.Of(&b_), 0);
    // Testing for the key first avoids inserting an entry for the destroyed element.
    EXPECT_EQ(clicks_.count.count(gone) ? clicks_.count[gone] : 0, 0);
}

TEST_F(ElementKeysTest, TimerStepsOnlyAnimationsTheHostRuns) {
    HWND host = host_.GetHwnd();
    FrameAnimation animation(35, 5, false, host_.GetTimer());
    // The timer id is the animation's address. The message is sent and the queue is not pumped in
    // this test, so real timer ticks cannot add steps to the frame count.
    SendMessageW(host, WM_TIMER, reinterpret_cast<WPARAM>(&animation), 0);
    EXPECT_EQ(animation.GetCurrentFrame(), 0);  // never started
    // Someone else's timer on the host, its id an address that is no
    // FrameAnimation: left alone.
    unsigned char foreign[64];
    // Stepping this block as if it were an animation would change its bytes or follow wild
    // pointers. Unchanged bytes show that the host checks the id against its running animations
    // first.
    std::fill(std::begin(foreign), std::end(foreign), 0xFF);
    SendMessageW(host, WM_TIMER, reinterpret_cast<WPARAM>(foreign), 0);
    EXPECT_TRUE(std::all_of(std::begin(foreign), std::end(foreign), [](unsigned char b) { return b == 0xFF; }));
    animation.PlayForward();
    SendMessageW(host, WM_TIMER, reinterpret_cast<WPARAM>(&animation), 0);
    EXPECT_EQ(animation.GetCurrentFrame(), 1);
    animation.Stop();
    SendMessageW(host, WM_TIMER, reinterpret_cast<WPARAM>(&animation), 0);
    EXPECT_EQ(animation.GetCurrentFrame(), 1);
}

// The rows reuse one element, so each also checks that nothing is left over from the row before.
// The filled width is 200 * position / range: 5 of 10 gives 100. A range of 0 gives 0, and 15 of
// 10 stops at 200.
TEST_F(ElementHostTest, ProgressFillsItsShareOfTheWidthAndNeverMore) {
    ElementHost host;
    ASSERT_NE(host.CreateHost(dialog_, {20, 20, 260, 50}), nullptr);
    ProgressElement progress;
    progress.SetColors(kTrack, kBar);
    const RECT rect = {10, 5, 210, 25};  // 200 wide
    progress.Attach(&host, rect, true, true);
    struct Case {
        uint64_t range, position;
        int filled;
        const wchar_t* shot;
    };
    const Case cases[] = {
        {10, 5, 100, L"progress_half"},
        {0, 5, 0, L"progress_range0"},
        {10, 15, 200, L"progress_overshoot"},
        {10, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        progress.SetRange(c.range);
        progress.SetPosition(c.position);
        EXPECT_LE(progress.GetPosition(), progress.GetRange());
        RedrawWindow(host.GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Pump();
        const int y = 15;
        EXPECT_EQ(progress.GetFilledWidth(), c.filled) << c.range << "/" << c.position;
        if (c.filled > 0) {
            // Both sides of the edge are probed: with 100 filled, x 109 is the last bar pixel and
            // x 110 the first of the track.
            EXPECT_EQ(WindowPixel(host.GetHwnd(), rect.left + c.filled - 1, y), kBar) << c.position;
        }
        // At full width the next pixel is already outside the element, so there is no track to
        // look for.
        if (c.filled < 200) {
            EXPECT_EQ(WindowPixel(host.GetHwnd(), rect.left + c.filled, y), kTrack) << c.position;
        }
        // Nothing past the element.
        EXPECT_EQ(WindowPixel(host.GetHwnd(), rect.right, y), kDialogBack) << c.position;
        EXPECT_EQ(WindowPixel(host.GetHwnd(), rect.right + 20, y), kDialogBack) << c.position;
        if (c.shot)
            SaveWholeWindowPng(dialog_, FramesShotPath(c.shot));
    }
}

TEST_F(ElementHostTest, GroupBoxLinesRunAtHalfTheCaptionWithGapsAroundIt) {
    ElementHost host;
    ASSERT_NE(host.CreateHost(dialog_, {20, 60, 320, 200}), nullptr);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    GroupBoxElement group;
    group.SetFont(font);
    group.SetText(L"Group");
    group.SetTextColor(RGB(0, 0, 0));
    group.SetBorderColor(kBorder);
    const RECT rect = {20, 10, 280, 130};
    group.Attach(&host, rect, true, true);
    RedrawWindow(host.GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    SaveWholeWindowPng(dialog_, FramesShotPath(L"group_box"));

    // The caption as the element measures it (fonts differ under Wine).
    HDC dc = GetDC(host.GetHwnd());
    HGDIOBJ old = SelectObject(dc, font);
    // DT_CALCRECT draws nothing and only sizes the rectangle. It starts at zero, so right and
    // bottom are the caption's width and height.
    RECT caption = {};
    DrawTextW(dc, L"Group", -1, &caption, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(host.GetHwnd(), dc);
    const int width = caption.right, height = caption.bottom;
    // Without a measured caption, the gap probes would say nothing about the text.
    ASSERT_GT(width, 0);
    const int y = rect.top + height / 2;
    HWND window = host.GetHwnd();
    struct Probe {
        int x, y;
        bool line;
    };
    // The rectangle's right and bottom are exclusive, so the outer lines lie at x 279 and y 129.
    // With a caption 34 wide, the top line covers x 20 to 26, stops at 27 and starts again at 20 +
    // 34 + 13 = 67. The probes one pixel above and below y show that it is a single pixel thick.
    const Probe probes[] = {
        {rect.left, y, true},
        {rect.left + 6, y, true},
        {rect.left + 7, y, false},  // the gap of 7 before the caption
        {rect.left + 9, y, false},
        {rect.left + 10 + width, y, false},
        {rect.left + width + 12, y, false},
        {rect.left + width + 13, y, true},  // the line again 13 after the caption's width
        {rect.right - 1, y, true},
        {rect.right - 40, y + 1, false},
        {rect.right - 40, y - 1, false},
        {rect.left, rect.bottom - 5, true},
        {rect.right - 1, rect.bottom - 5, true},
        {rect.left + 50, rect.bottom - 1, true},
        {rect.left + 50, rect.bottom, false},
        {rect.left + 50, rect.bottom - 30, false},
    };
    for (const Probe& p : probes) {
        COLORREF colour = WindowPixel(window, p.x, p.y);
        if (p.line) {
            EXPECT_EQ(colour, kBorder) << p.x << "," << p.y;
        } else {
            // Only the border colour is ruled out here, since the test does not fix what is drawn
            // in these places.
            EXPECT_NE(colour, kBorder) << p.x << "," << p.y;
        }
    }
}

}  // namespace
