/*
 * Shows the real crash dialog through PresentException and checks its texts, layout, buttons and
 * what the crash report hook is told. PresentException blocks while the dialog is up, so
 * DialogWatcher looks at it and closes it from a second thread. That thread only fills local
 * variables with snapshots, and the tests compare them after Run has returned. Expected positions
 * are given in dialog units and converted by the live dialog, so they hold for its font.
 */
#include "platform/core/CrashDialog.h"
#include "platform/core/ExceptionPresenter.h"
#include "platform/core/Holders.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/SilentCrashReportHook.h"
#include "platform/core/StackWalker.h"
#include "platform/core/ThreadStart.h"
#include "resources/resource.h"
#include "tests/platform/core/RecordingCrashReportHook.h"
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <string>

namespace {

TEST(CrashDialogMetrics, FollowTheMessageLines) {
    const struct {
        int breaks;
        int lines, textHeight, extra;
    } cases[] = {
        {0, 3, 24, 0}, {2, 3, 24, 0}, {3, 4, 33, 8}, {9, 10, 83, 58}, {29, 30, 249, 224}, {39, 30, 249, 224},
    };
    for (const auto& c : cases) {
        CrashDialog::Metrics metrics = CrashDialog::Measure(std::wstring(static_cast<size_t>(c.breaks), L'\n'));
        EXPECT_EQ(metrics.lines, c.lines) << c.breaks;
        EXPECT_EQ(metrics.textHeight, c.textHeight) << c.breaks;
        EXPECT_EQ(metrics.extra, c.extra) << c.breaks;
    }
}

std::wstring TextOf(HWND window) {
    wchar_t text[8192] = {};
    GetWindowTextW(window, text, 8192);
    return text;
}

// Where the dialog manager puts an item: position and size are converted
// each on their own.
RECT DialogUnits(HWND dialog, int x, int y, int cx, int cy) {
    // MapDialogRect converts four plain numbers, so the size travels as right and bottom and is
    // added to the position afterwards. Converting x + cx in one go could round to another pixel.
    RECT units{x, y, cx, cy};
    MapDialogRect(dialog, &units);
    return RECT{units.left, units.top, units.left + units.right, units.top + units.bottom};
}

// The result is relative to the dialog's client area, the two corners being mapped from the screen
// as two points. For an item the dialog lacks GetWindowRect fails and the values mean nothing; the
// test without details leaves them alone.
RECT ClientRectOf(HWND dialog, int id) {
    RECT rect{};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Gives an empty text when the clipboard cannot be opened or holds no text. The data handle
// belongs to the clipboard, so it is unlocked but not freed, and the text is copied before
// closing.
std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// Puts both rectangles into the failure message, where a bare EqualRect would only say false.
testing::AssertionResult SameRect(const RECT& a, const RECT& b) {
    if (EqualRect(&a, &b))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "{" << a.left << "," << a.top << "," << a.right << "," << a.bottom
                                       << "} vs {" << b.left << "," << b.top << "," << b.right << "," << b.bottom
                                       << "}";
}

// Runs present on this thread while a second thread waits for the dialog
// titled title, hands it to inspect and then presses Close. Returns whether
// the dialog appeared; a present that returns without it ends the watch (a
// dialog would have kept it from returning).
class DialogWatcher {
public:
    DialogWatcher(std::wstring title, std::function<void(HWND)> inspect)
        : title_(std::move(title)), inspect_(std::move(inspect)) {}

    bool Run(const std::function<void()>& present) {
        // Started before present, which does not return while a dialog is open.
        ScopedHandle thread(StartThread(&Watch, this));
        present();
        // Ends the search at once when no dialog came; otherwise the loop in Watch would run on
        // for about 5 seconds.
        presented_ = true;
        // found_ and closedByClose_ are plain members written by the thread, so they are read
        // after this wait. The search takes about 5 seconds (250 times 20 ms) and the closing
        // about 2, which leaves ample time for inspect.
        WaitForSingleObject(thread.Get(), 30000);
        return found_;
    }
    bool ClosedByClose() const { return closedByClose_; }

private:
    static DWORD WINAPI Watch(void* argument) {
        auto* self = static_cast<DialogWatcher*>(argument);
        HWND dialog = nullptr;
        // Shown only after its controls exist and it was initialised.
        for (int i = 0; i < 250 && !dialog && !self->presented_; ++i) {
            dialog = FindWindowW(L"#32770", self->title_.c_str());
            // A dialog that is still hidden counts as not found, and the next pass looks again.
            if (dialog && !IsWindowVisible(dialog))
                dialog = nullptr;
            if (!dialog)
                Sleep(20);
        }
        if (!dialog)
            return 0;
        self->found_ = true;
        // Runs on this thread while the presenting thread keeps handling the dialog's messages, so
        // messages sent from inspect are answered.
        self->inspect_(dialog);
        SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        for (int i = 0; i < 100 && IsWindow(dialog); ++i)
            Sleep(20);
        self->closedByClose_ = !IsWindow(dialog);
        // Close did not work: cancel the dialog so that present can return. The flag stays false,
        // and the test fails instead of hanging.
        if (!self->closedByClose_)
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return 0;
    }

    std::wstring title_;
    std::function<void(HWND)> inspect_;
    bool found_ = false;
    bool closedByClose_ = false;
    std::atomic<bool> presented_{false};
};

// What is kept of a dialog that is gone by the time it is checked. window is in screen
// coordinates; the other rectangles are relative to the dialog's client area.
struct DialogState {
    std::wstring message, details, toggleText, sendText, closeText;
    bool detailsVisible = false, copyVisible = false, hasIcon = false, onTaskbar = false;
    HWND owner = nullptr;
    RECT window{}, client{}, close{}, toggle{}, send{}, detailsBox{}, copy{}, text{};
};

// Reads the dialog as it is now, so it is called again after each change to compare the states.
DialogState Capture(HWND dialog) {
    DialogState state;
    state.message = TextOf(GetDlgItem(dialog, CrashDialog::kIdMessage));
    state.details = TextOf(GetDlgItem(dialog, CrashDialog::kIdDetails));
    state.toggleText = TextOf(GetDlgItem(dialog, CrashDialog::kIdToggleDetails));
    state.sendText = TextOf(GetDlgItem(dialog, CrashDialog::kIdSendReport));
    state.closeText = TextOf(GetDlgItem(dialog, IDOK));
    state.detailsVisible = IsWindowVisible(GetDlgItem(dialog, CrashDialog::kIdDetails)) != FALSE;
    state.copyVisible = IsWindowVisible(GetDlgItem(dialog, CrashDialog::kIdCopy)) != FALSE;
    state.hasIcon = SendDlgItemMessageW(dialog, CrashDialog::kIdIcon, STM_GETICON, 0, 0) != 0;
    state.onTaskbar = (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0;
    state.owner = GetWindow(dialog, GW_OWNER);
    GetWindowRect(dialog, &state.window);
    GetClientRect(dialog, &state.client);
    state.close = ClientRectOf(dialog, IDOK);
    state.toggle = ClientRectOf(dialog, CrashDialog::kIdToggleDetails);
    state.send = ClientRectOf(dialog, CrashDialog::kIdSendReport);
    state.detailsBox = ClientRectOf(dialog, CrashDialog::kIdDetails);
    state.copy = ClientRectOf(dialog, CrashDialog::kIdCopy);
    state.text = ClientRectOf(dialog, CrashDialog::kIdMessage);
    return state;
}

TEST(CrashDialog, ShowsTraceDetailsOnDemandAndSendsReports) {
    RecordingCrashReportHook hook;
    hook.wantsDialog = true;
    hook.canSend = true;
    ScopedCrashReportHook installed(&hook);

    const std::wstring head = L"[SEH_AV_READ_NULLPTR] ACCESS_VIOLATION (0xc0000005) at address [0x00401000]\r\n";
    const std::wstring trace = std::wstring(kStackTraceMarker) + L"[0x00401000]  Run() -> Dialog:296\r\n";
    const SehException seh(L"C:\\src\\ui\\Dialog", 12, 1, head + trace);

    DialogState initial, expanded, collapsed;
    RECT expectedClient{}, expectedClose{}, expectedToggle{}, expectedSend{}, expectedBox{}, expectedCopy{},
        expectedText{};
    LONG expandedBottom = 0;
    std::wstring copied;
    LRESULT copySelection = -1;
    // Nothing is checked in here. The expected rectangles are worked out here because the
    // conversion needs the open dialog.
    DialogWatcher watcher(L"Test Product", [&](HWND dialog) {
        initial = Capture(dialog);
        // Folded, the dialog is 60 units high with its buttons from 37 to 51. The details box,
        // from 55 to 255, and the copy button at 260 keep their places mostly or wholly below that
        // edge, so unfolding has only to show them and enlarge the window.
        expectedClient = DialogUnits(dialog, 0, 0, 350, 60);
        expectedText = DialogUnits(dialog, 38, 10, 306, 24);
        expectedClose = DialogUnits(dialog, 296, 37, 50, 14);
        expectedSend = DialogUnits(dialog, 225, 37, 65, 14);
        expectedToggle = DialogUnits(dialog, 5, 37, 50, 14);
        expectedBox = DialogUnits(dialog, 4, 55, 342, 200);
        expectedCopy = DialogUnits(dialog, 296, 260, 50, 14);

        // SendMessage returns after the dialog has handled the command, so the capture that
        // follows sees the new state without a wait.
        SendMessageW(dialog, WM_COMMAND, CrashDialog::kIdToggleDetails, 0);
        expanded = Capture(dialog);
        RECT box{}, copy{};
        GetWindowRect(GetDlgItem(dialog, CrashDialog::kIdDetails), &box);
        GetWindowRect(GetDlgItem(dialog, CrashDialog::kIdCopy), &copy);
        // The open window ends 20 pixels below the lower of the two controls. Both are measured on
        // the screen, because the value is compared with the window's own bottom edge.
        expandedBottom = std::max(box.bottom, copy.bottom) + 20;

        SendMessageW(dialog, WM_COMMAND, CrashDialog::kIdCopy, 0);
        copied = ClipboardText();
        // EM_GETSEL returns the start in the low word and the end in the high word; equal words
        // mean that nothing is selected.
        copySelection = SendDlgItemMessageW(dialog, CrashDialog::kIdDetails, EM_GETSEL, 0, 0);
        SendMessageW(dialog, WM_COMMAND, CrashDialog::kIdSendReport, 0);
        // The same command folds the dialog again.
        SendMessageW(dialog, WM_COMMAND, CrashDialog::kIdToggleDetails, 0);
        collapsed = Capture(dialog);
    });
    // Asserted, because without a dialog the snapshots below would be empty.
    ASSERT_TRUE(watcher.Run([&] { PresentException(seh, nullptr); }));
    EXPECT_TRUE(watcher.ClosedByClose());

    // A structured exception shows the fixed text; the trace waits behind
    // "Details >>" with the product line just above its heading.
    EXPECT_EQ(initial.message, LoadResString(IDS_UNHANDLED_PROBLEM));
    EXPECT_EQ(initial.details, head + L"\r\nTest Product 16.2 build 1234abcd" + trace);
    EXPECT_EQ(initial.toggleText, L"Details >>");
    EXPECT_EQ(initial.sendText, L"Send Error Report");
    EXPECT_EQ(initial.closeText, L"Close");
    EXPECT_FALSE(initial.detailsVisible);
    EXPECT_FALSE(initial.copyVisible);
    EXPECT_TRUE(initial.hasIcon);
    EXPECT_TRUE(initial.onTaskbar);
    // No owner was passed, so the dialog needs its own button on the taskbar.
    EXPECT_EQ(initial.owner, nullptr);

    EXPECT_TRUE(SameRect(initial.client, expectedClient));
    EXPECT_TRUE(SameRect(initial.text, expectedText));
    EXPECT_TRUE(SameRect(initial.close, expectedClose));
    EXPECT_TRUE(SameRect(initial.send, expectedSend));
    EXPECT_TRUE(SameRect(initial.toggle, expectedToggle));
    EXPECT_TRUE(SameRect(initial.detailsBox, expectedBox));
    EXPECT_TRUE(SameRect(initial.copy, expectedCopy));

    EXPECT_EQ(expanded.toggleText, L"Details <<");
    EXPECT_TRUE(expanded.detailsVisible);
    EXPECT_TRUE(expanded.copyVisible);
    // The window grows downwards only; its upper edge must not move.
    EXPECT_EQ(expanded.window.top, initial.window.top);
    EXPECT_EQ(expanded.window.bottom, expandedBottom);
    EXPECT_TRUE(SameRect(expanded.detailsBox, expectedBox)) << "the layout stays the template's";
    EXPECT_TRUE(SameRect(expanded.close, expectedClose));

    EXPECT_EQ(collapsed.toggleText, L"Details >>");
    EXPECT_FALSE(collapsed.detailsVisible);
    // Folding must give back the exact first rectangle, not just the height.
    EXPECT_TRUE(SameRect(collapsed.window, initial.window));

    // Copying takes the whole details text, product line included.
    EXPECT_EQ(copied, initial.details);
    EXPECT_EQ(LOWORD(copySelection), HIWORD(copySelection)) << "the selection is removed after copying";

    // One press makes one report, and the assertion guards the access to the first entry. The
    // report carries the product line, unlike what the hook is told afterwards.
    ASSERT_EQ(hook.sent.size(), 1u);
    EXPECT_EQ(hook.sent[0].details, initial.details);
    // The hook hears of the exception after the dialog, without the product line.
    ASSERT_EQ(hook.presented.size(), 1u);
    EXPECT_EQ(hook.presented[0].details, head + trace);
    EXPECT_EQ(hook.presented[0].kindName, L"SEH_AV_READ_NULLPTR");
    EXPECT_EQ(hook.presented[0].source, L"Dialog:12");
}

TEST(CrashDialog, MessageWithoutDetailsGrowsWithItsLines) {
    RecordingCrashReportHook hook;
    hook.wantsDialog = true;
    hook.canSend = true;
    ScopedCrashReportHook installed(&hook);

    std::wstring tenLines = L"1";
    // Each line is one digit and the tenth is 0, so the text has ten lines and nine breaks.
    for (int line = 2; line <= 10; ++line)
        tenLines += L"\n" + std::wstring(1, static_cast<wchar_t>(L'0' + line % 10));
    const Exception plain(L"Setup.cpp", 3, tenLines);

    // An owner window: the dialog belongs to it and stays off the taskbar.
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    DialogState state;
    // The handles start as a value other than null, so the null checks below hold only if the
    // dialog was really asked and lacks the items.
    HWND toggle = reinterpret_cast<HWND>(1), send = toggle, box = toggle;
    RECT expectedClient{}, expectedClose{}, expectedText{};
    DialogWatcher watcher(L"Test Product", [&](HWND dialog) {
        state = Capture(dialog);
        toggle = GetDlgItem(dialog, CrashDialog::kIdToggleDetails);
        send = GetDlgItem(dialog, CrashDialog::kIdSendReport);
        box = GetDlgItem(dialog, CrashDialog::kIdDetails);
        // Ten lines add 58 units to the three-line layout: the height goes from 60 to 118, the
        // button from 37 to 95, and the text is 83 high.
        expectedClient = DialogUnits(dialog, 0, 0, 350, 118);
        expectedClose = DialogUnits(dialog, 296, 95, 50, 14);
        expectedText = DialogUnits(dialog, 38, 10, 306, 83);
    });
    ASSERT_TRUE(watcher.Run([&] { PresentException(plain, owner); }));
    EXPECT_TRUE(watcher.ClosedByClose());
    // Destroyed only after the dialog has closed, since Windows destroys owned windows along with
    // their owner. Further down the handle is just compared as a value.
    DestroyWindow(owner);

    EXPECT_EQ(state.message, tenLines);
    // Details equal to the message are no details.
    EXPECT_EQ(toggle, nullptr);
    EXPECT_EQ(send, nullptr);
    EXPECT_EQ(box, nullptr);
    EXPECT_TRUE(SameRect(state.client, expectedClient));
    EXPECT_TRUE(SameRect(state.close, expectedClose));
    EXPECT_TRUE(SameRect(state.text, expectedText));
    EXPECT_EQ(state.owner, owner);
    EXPECT_FALSE(state.onTaskbar);
    ASSERT_EQ(hook.presented.size(), 1u);
    EXPECT_EQ(hook.presented[0].details, tenLines);
}

// Here wantsDialog keeps its initial value, unlike in the tests above, which set it to get a
// dialog.
TEST(CrashDialog, HooksThatDeclineItShowNothing) {
    RecordingCrashReportHook declining;
    SilentCrashReportHook silent;
    CrashReportHook* hooks[] = {&declining, &silent};
    for (CrashReportHook* hook : hooks) {
        ScopedCrashReportHook installed(hook);
        // The title comes from the hook itself, so the watcher looks for the very dialog this hook
        // would name.
        const std::wstring title = hook->GetProductText(false);
        // A dialog that appears against expectation is still closed by the watcher, so the test
        // fails and does not hang.
        DialogWatcher watcher(title, [](HWND) {});
        EXPECT_FALSE(watcher.Run([] {
            PresentException(SehException(L"f", 1, 1, L"x\r\n" + std::wstring(kStackTraceMarker)), nullptr);
        }));
    }
    // Declining the dialog does not keep the exception from the hook.
    EXPECT_EQ(declining.presented.size(), 1u);
}

}  // namespace
