// End to end: the built setup.exe shows "tabs.msi" with a TabHost whose two
// pages are other dialogs of the package. Ctrl+Tab and Alt+letter, sent as
// a user's, switch the pages; a pre-change row refuses the change until the
// check box allows it; leaving page A runs its default button's rows but
// not its EndDialog; the values reach the execute process.
#include <windows.h>
#include <commctrl.h>
#include <msi.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/FileUtil.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/e2e/TabHostRunPackage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"

namespace {

using nativedialogs::NativeDialogsRun;

// PgA and PgB are left out: their controls appear as children of TabDlg, not in windows of their
// own.
const std::vector<std::wstring> kDialogs = {L"TabDlg", L"ExitDialog", L"UserExit", L"FatalError"};

// The first limit covers the start of setup until page A is ready, the second one change in a
// running dialog, the third the installation and the exit.
constexpr DWORD kFirstWindowLimit = 90000;
constexpr DWORD kStepLimit = 15000;
constexpr DWORD kRunLimit = 180000;

std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

// Window class names are case-insensitive in Windows.
bool IsClass(const WindowInfo& info, const wchar_t* name) { return _wcsicmp(info.className.c_str(), name) == 0; }

// Returns the first visible match, or null; an empty text matches any text. Text is compared with
// its ampersand, as in "&Allow changes". Hidden controls are skipped, so a hidden page does not
// count as shown.
HWND Child(HWND window, const wchar_t* className, const std::wstring& text) {
    for (const WindowInfo& child : WindowTree::Capture(window).children)
        if (child.visible && IsClass(child, className) && (text.empty() || child.text == text))
            return child.handle;
    return nullptr;
}

// Finds a dialog by a text on it, because TabDlg and the closing dialogs share one window title.
HWND WindowShowing(const NativeDialogsRun& run, const std::wstring& text) {
    for (HWND w : run.VisibleWindows())
        if (Child(w, L"Static", text))
            return w;
    return nullptr;
}

std::wstring RegistryText(const wchar_t* name) {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, tabrun::kRegistryKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// The parameter is the attribute value of the TabHost control.
class TabHostRunTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        ASSERT_TRUE(PathExists(setup_)) << "setup.exe is not built";
        // The product code is fixed, so a product left by an interrupted run would still be
        // installed here.
        Clean();
    }
    void TearDown() override {
        UiDriver::MoveTo(POINT{1270, 1010});
        Clean();
    }
    static void Clean() {
        // INSTALLSTATE_UNKNOWN means neither installed nor advertised, so there is nothing to
        // remove.
        if (MsiQueryProductStateW(tabrun::kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                      MsiConfigureProductExW(tabrun::kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT,
                                             nullptr));
        }
        // Runs even when the uninstall failed, so old values cannot pass for the next run's. A key
        // that is not there is fine, hence the ignored result.
        RegDeleteKeyW(HKEY_CURRENT_USER, tabrun::kRegistryKey);
    }

    // "A" or "B": the page whose text shows, with its tab selected; "" while
    // that is not settled. Page controls are the dialog's children.
    std::wstring PageShown() {
        // The start-up wait polls this before the dialog exists.
        if (!tabs_ || !dialog_)
            return L"";
        const bool a = Child(dialog_, L"Static", L"Page A text") != nullptr;
        const bool b = Child(dialog_, L"Static", L"Page B text") != nullptr;
        // The text and the selected tab must agree: page B's text with tab 0 still selected gives
        // "", so a half-finished switch is not accepted.
        const LRESULT current = SendMessageW(tabs_, TCM_GETCURSEL, 0, 0);
        if (a && !b && current == 0)
            return L"A";
        if (b && !a && current == 1)
            return L"B";
        return L"";
    }
    // Returns at the first poll if the page is already shown, so it cannot by itself prove that a
    // key press was refused.
    bool ExpectPage(NativeDialogsRun& run, const std::wstring& page) {
        const bool shown = UiDriver::WaitUntil([&] { return PageShown() == page; }, kStepLimit, 50);
        EXPECT_TRUE(shown) << "page " << N(page) << " not shown\n" << N(run.Dump());
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
        Sleep(300);
        return shown;
    }
    // A failed ASSERT leaves only this helper; the test body carries on to its next check with the
    // failure recorded.
    void Chord(std::initializer_list<WORD> keys) {
        ASSERT_TRUE(UiDriver::Activate(dialog_));
        ASSERT_TRUE(UiDriver::PressChord(keys));
    }

    ScratchFolder folder_;
    std::wstring setup_;
    HWND dialog_ = nullptr;
    HWND tabs_ = nullptr;
};

// Goes from A, where the first change is refused, to B, back to A and to B again. That makes two
// departures from A and two arrivals on B, which the registry values at the end reflect.
TEST_P(TabHostRunTest, KeysSwitchPagesAndTheLeftPagesRowsReachTheInstall) {
    const bool ownBackground = (GetParam() & 0x10000) != 0;
    const std::wstring package = tabrun::BuildTabHostRunPackage(folder_.Path(), GetParam());
    ASSERT_FALSE(package.empty());
    NativeDialogsRun run(setup_, L"/i \"" + package + L"\" /no_ini");
    ASSERT_TRUE(run.Started());
    const bool up = UiDriver::WaitUntil(
        [&] {
            // Both handles are looked up again at each poll, so the tab control belongs to the
            // dialog found last.
            dialog_ = WindowShowing(run, L"Tab setup");
            tabs_ = dialog_ ? Child(dialog_, L"SysTabControl32", L"TabHost") : nullptr;
            return tabs_ && WindowTree::FocusOf(dialog_) && PageShown() == L"A";
        },
        kFirstWindowLimit, 100);
    ASSERT_TRUE(up) << N(run.Dump());
    ASSERT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
    Sleep(300);
    EXPECT_EQ(2, SendMessageW(tabs_, TCM_GETITEMCOUNT, 0, 0));
    EXPECT_FALSE(UiDriver::SaveShot(dialog_, ownBackground ? L"tabhost\\own-background" : L"tabhost\\page-a").empty());

    // ALLOW unset: the pre-change row keeps page A.
    Chord({VK_CONTROL, VK_TAB});
    // Page A shows before and after a refused change, so a wrong switch needs time to appear
    // before the check.
    Sleep(1000);
    ASSERT_TRUE(ExpectPage(run, L"A"));

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    HWND allow = Child(dialog_, L"Button", L"&Allow changes");
    ASSERT_NE(nullptr, allow);
    ASSERT_TRUE(UiDriver::ClickCentre(allow));
    // The next key press depends on ALLOW, so the click must have taken effect first.
    ASSERT_TRUE(UiDriver::WaitUntil([&] { return SendMessageW(allow, BM_GETCHECK, 0, 0) == BST_CHECKED; },
                                    kStepLimit));
    ASSERT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));

    Chord({VK_CONTROL, VK_TAB});
    ASSERT_TRUE(ExpectPage(run, L"B"));
    if (!ownBackground)
        EXPECT_FALSE(UiDriver::SaveShot(dialog_, L"tabhost\\page-b").empty());
    Chord({VK_CONTROL, VK_TAB});
    ASSERT_TRUE(ExpectPage(run, L"A")) << "wraps to the first page";
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::AltLetter('B'));
    ASSERT_TRUE(ExpectPage(run, L"B"));
    // Had OkA's EndDialog row run on leaving A, TabDlg would have closed.
    EXPECT_NE(nullptr, WindowShowing(run, L"Tab setup")) << "page A's EndDialog never runs";

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    // Next ends TabDlg with Return, which lets the UI sequence go on to the installation;
    // "Completed" shows after it.
    ASSERT_TRUE(UiDriver::AltLetter('N'));
    HWND exit = UiDriver::WaitForWindow([&] { return WindowShowing(run, L"Completed"); }, kRunLimit);
    ASSERT_NE(nullptr, exit) << N(run.Dump());
    Sleep(300);
    ASSERT_TRUE(UiDriver::Activate(exit));
    ASSERT_TRUE(UiDriver::Enter());
    // Starts as a failure, so zero has to come from the process.
    DWORD exitCode = 1;
    ASSERT_TRUE(run.WaitForExit(kRunLimit, exitCode)) << N(run.Dump());
    EXPECT_EQ(0u, exitCode);
    EXPECT_EQ("v=1", N(RegistryText(L"LEFTA")));
    EXPECT_EQ("v=xx", N(RegistryText(L"ARRIVEB")));
    // TABP holds Init_PgB during an arrival, but the plain page name is what the installation must
    // receive.
    EXPECT_EQ("v=PgB", N(RegistryText(L"TABP")));
}

// The second value is the first with bit 0x10000 added; both go through the same steps.
INSTANTIATE_TEST_SUITE_P(Backgrounds, TabHostRunTest, ::testing::Values(3, 0x10003));

}  // namespace
