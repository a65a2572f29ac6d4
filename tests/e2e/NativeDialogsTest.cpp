// End to end: the built setup.exe shows the package's dialogs in its own
// windows (full UI, the program's own UI sequence). The tests look at the
// windows from outside as a user's tools would (classes, texts, styles,
// rectangles, owners, focus, pixels), drive them with real keys and clicks,
// and read the run's exit code and the product's state. Wine's own msiexec
// draws the same package first, as the reference picture.
#include <windows.h>
#include <msi.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/NativeDialogsPackage.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include "tests/support/WineCheck.h"

namespace {

using nativedialogs::NativeDialogsRun;

constexpr DWORD kFirstWindowLimit = 90000;
constexpr DWORD kStepLimit = 15000;
constexpr DWORD kRunLimit = 180000;
// The package's dialogs, for the waits until their control-event runs end.
const std::vector<std::wstring> kDialogs = {L"WelcomeDlg", L"Dlg2",     L"CancelDlg", L"ProgressDlg",
                                            L"ExitDialog", L"UserExit", L"BrowseDlg"};
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// One child of WelcomeDlg in chain order: rectangle in installer units.
struct ExpectedChild {
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    int x, y, width, height;
    bool isStatic;
    // SS_SUNKEN: the STATIC takes WS_EX_STATICEDGE while it is created.
    bool sunken = false;
};

const ExpectedChild kWelcomeChildren[] = {
    {L"Static", L"Welcome", 0x56000000, 20, 10, 330, 24, true},
    {L"Static", L"Line", 0x56001010, 0, 234, 370, 0, true, true},  // SS_ETCHEDHORZ | SS_SUNKEN
    {L"Static", L"Banner", 0x5600020E, 0, 44, 370, 60, true},      // SS_BITMAP | SS_CENTERIMAGE
    {L"Static", L"On the banner", 0x56000000, 20, 64, 200, 16, true},
    {L"Static", L"Icon", 0x56000043, 20, 120, 32, 32, true},       // SS_ICON | SS_REALSIZECONTROL
    {L"Static", L"1 MB", 0x56000000, 60, 130, 120, 12, true},      // FormatSize of "2048"
    {L"Button", L"< &Back", 0x5E032000, 180, 243, 56, 17, false},  // disabled
    {L"Button", L"&Next >", 0x56032001, 236, 243, 56, 17, false},  // BS_DEFPUSHBUTTON
    {L"Button", L"Cancel", 0x56032000, 304, 243, 56, 17, false},
};

int Scaled(int units) { return units * 16 / 12; }

std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

const WindowInfo* FindChild(const WindowInfo& parent, const std::wstring& className, const std::wstring& text) {
    for (const WindowInfo& child : parent.children)
        if (_wcsicmp(child.className.c_str(), className.c_str()) == 0 && child.text == text)
            return &child;
    return nullptr;
}

HWND ChildWindow(HWND parent, const std::wstring& className, const std::wstring& text) {
    const WindowInfo tree = WindowTree::Capture(parent);
    const WindowInfo* child = FindChild(tree, className, text);
    return child ? child->handle : nullptr;
}

// The visible top-level window of the run that has a visible child with this
// text (the dialog now shown in the host, or a spawned one).
HWND DialogWithChild(const NativeDialogsRun& run, const std::wstring& text) {
    for (HWND w : run.VisibleWindows()) {
        for (const WindowInfo& child : WindowTree::Capture(w).children)
            if (child.visible && child.text == text)
                return w;
    }
    return nullptr;
}

HWND WaitForDialogWithChild(const NativeDialogsRun& run, const std::wstring& text, DWORD timeoutMs = kStepLimit) {
    return UiDriver::WaitForWindow([&] { return DialogWithChild(run, text); }, timeoutMs);
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

int MaxStaticId(const WindowInfo& dialog) {
    int id = 0;
    for (const WindowInfo& child : dialog.children)
        if (_wcsicmp(child.className.c_str(), L"Static") == 0 && child.id > id)
            id = child.id;
    return id;
}

int MinStaticId(const WindowInfo& dialog) {
    int id = INT_MAX;
    for (const WindowInfo& child : dialog.children)
        if (_wcsicmp(child.className.c_str(), L"Static") == 0 && child.id < id)
            id = child.id;
    return id;
}

bool IsColour(COLORREF pixel, uint8_t red, uint8_t green, uint8_t blue) {
    return pixel == RGB(red, green, blue);
}

std::string Hex(COLORREF value) {
    char text[16];
    snprintf(text, sizeof text, "0x%06lX", static_cast<unsigned long>(value));
    return text;
}

uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return UINT64_MAX;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class NativeDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        if (RunsSetup()) {
            ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(setup_.c_str())) << "setup.exe is not built";
        }
        RemoveProduct();
    }
    virtual bool RunsSetup() const { return true; }
    void TearDown() override { RemoveProduct(); }

    static void RemoveProduct() {
        if (MsiQueryProductStateW(nativedialogs::kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            MsiConfigureProductW(nativedialogs::kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
        }
    }

    std::wstring Package(const nativedialogs::PackageOptions& options = nativedialogs::PackageOptions()) {
        const std::wstring path = folder_.File(L"probe.msi");
        EXPECT_TRUE(nativedialogs::BuildNativeDialogsPackage(path, options));
        return path;
    }

    static std::wstring SetupArgs(const std::wstring& package, bool uiThread) {
        return L"/i \"" + package + L"\" /no_ini" + (uiThread ? L" /uithread" : L"");
    }

    // The host window of the run once it shows WelcomeDlg.
    static HWND WaitForWelcome(const NativeDialogsRun& run) {
        return UiDriver::WaitForWindow(
            [&] {
                HWND host = run.FindWindow(L"#32770", nativedialogs::kWindowTitle);
                return host && ChildWindow(host, L"Button", L"&Next >") ? host : nullptr;
            },
            kFirstWindowLimit);
    }

    // Presses a key in the run's foreground dialog.
    static void Press(HWND dialog, WORD key, bool alt = false) {
        EXPECT_TRUE(UiDriver::Activate(dialog)) << "could not bring the dialog to the front";
        if (alt)
            EXPECT_TRUE(UiDriver::AltLetter(static_cast<wchar_t>(key)));
        else
            EXPECT_TRUE(UiDriver::PressKey(key));
    }

    static void Click(HWND dialog, HWND button) {
        ASSERT_NE(nullptr, button);
        EXPECT_TRUE(UiDriver::Activate(dialog));
        EXPECT_TRUE(UiDriver::ClickCentre(button));
    }

    // Ends the run through the cancel question and UserExit; the exit code.
    static DWORD CancelToTheEnd(NativeDialogsRun& run, HWND host, const std::wstring& shotPrefix) {
        Press(host, VK_ESCAPE);
        HWND cancel = WaitForDialogWithChild(run, L"&Yes");
        EXPECT_NE(nullptr, cancel) << "no CancelDlg\n" << N(run.Dump());
        if (cancel) {
            UiDriver::SaveShot(cancel, shotPrefix + L"cancel");
            Click(cancel, ChildWindow(cancel, L"Button", L"&Yes"));
        }
        HWND exit = WaitForDialogWithChild(run, L"Interrupted");
        EXPECT_NE(nullptr, exit) << "no UserExit\n" << N(run.Dump());
        if (exit) {
            UiDriver::SaveShot(exit, shotPrefix + L"userexit");
            Click(exit, ChildWindow(exit, L"Button", L"&Finish"));
        }
        DWORD code = 0;
        EXPECT_TRUE(run.WaitForExit(kRunLimit, code)) << N(run.Dump());
        return code;
    }

    // After the end: no window and no process of the run is left.
    static void ExpectNothingLeft(const NativeDialogsRun& run) {
        EXPECT_TRUE(run.VisibleWindows().empty()) << N(run.Dump());
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return run.ProcessTree().empty(); }, 10000))
            << run.ProcessTree().size() << " process(es) of the run still live";
    }

    // WelcomeDlg as the issue describes it: the host, its place, its children
    // in chain order, the focus, the banner's colour, the Binary files.
    static void ExpectWelcome(HWND host, int firstStaticId, const std::wstring& shot) {
        UiDriver::WaitUntil([&] { return WindowTree::FocusOf(host) != nullptr; }, 3000);
        UiDriver::SaveShot(host, shot);
        const WindowInfo tree = WindowTree::Capture(host);
        const std::string dump = N(WindowTree::ToText(tree));

        EXPECT_EQ(L"#32770", tree.className);
        EXPECT_EQ(nativedialogs::kWindowTitle, tree.text);
        EXPECT_EQ(493, tree.ClientWidth()) << dump;
        EXPECT_EQ(360, tree.ClientHeight()) << dump;
        const int width = tree.windowRect.right - tree.windowRect.left;
        const int height = tree.windowRect.bottom - tree.windowRect.top;
        EXPECT_EQ((kScreenWidth - width) / 2, tree.windowRect.left) << dump;
        EXPECT_EQ((kScreenHeight - height) / 2, tree.windowRect.top) << dump;

        EXPECT_EQ(sizeof kWelcomeChildren / sizeof kWelcomeChildren[0], tree.children.size()) << dump;
        // Chain order is creation order: statics number up from the first.
        int nextStaticId = firstStaticId;
        HWND next = nullptr;
        for (const ExpectedChild& expected : kWelcomeChildren) {
            SCOPED_TRACE(N(expected.text));
            const WindowInfo* child = FindChild(tree, expected.className, expected.text);
            ASSERT_NE(nullptr, child) << dump;
            EXPECT_EQ(expected.style, child->style) << std::hex << child->style;
            EXPECT_EQ(Scaled(expected.x), child->rectInParent.left);
            EXPECT_EQ(Scaled(expected.y), child->rectInParent.top);
            // Wine difference (measured, also in Wine's own msiexec): a sunken
            // STATIC keeps the asked size as its client area and grows by its
            // one-pixel edge on each side (493 x 0 asked: window 495 x 2).
            const int edge = expected.sunken && RunningUnderWine() ? 2 : 0;
            EXPECT_EQ(Scaled(expected.width) + edge, child->rectInParent.right - child->rectInParent.left);
            EXPECT_EQ(Scaled(expected.height) + edge, child->rectInParent.bottom - child->rectInParent.top);
            EXPECT_EQ(expected.isStatic ? nextStaticId : 0, child->id);
            if (expected.isStatic)
                ++nextStaticId;
            if (wcscmp(expected.text, L"&Next >") == 0)
                next = child->handle;
        }
        EXPECT_EQ(next, WindowTree::FocusOf(host)) << "focus not on Next\n" << dump;

        const WindowInfo* banner = FindChild(tree, L"Static", L"Banner");
        const WindowInfo* onBanner = FindChild(tree, L"Static", L"On the banner");
        if (banner && onBanner) {
            using namespace nativedialogs;
            const COLORREF plain = UiDriver::PixelAt({banner->windowRect.left + 4, banner->windowRect.bottom - 4});
            EXPECT_TRUE(IsColour(plain, kBannerRed, kBannerGreen, kBannerBlue)) << "banner " << Hex(plain);
            // Right of the short text, inside the Transparent text's box.
            const COLORREF beside = UiDriver::PixelAt(
                {onBanner->windowRect.right - 4, (onBanner->windowRect.top + onBanner->windowRect.bottom) / 2});
            EXPECT_TRUE(IsColour(beside, kBannerRed, kBannerGreen, kBannerBlue)) << "beside the text " << Hex(beside);
        }

        // Streams up to 512000 bytes are extracted at start, larger ones only
        // on demand.
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::wstring binaries = std::wstring(temp) + L"TW_EXTUI_BIN_" + std::to_wstring(tree.processId) + L"\\";
        EXPECT_EQ(512000u, FileSize(binaries + nativedialogs::kStartupBinary)) << N(binaries);
        EXPECT_EQ(UINT64_MAX, FileSize(binaries + nativedialogs::kLargeBinary)) << N(binaries);
    }

    ScratchFolder folder_;
    std::wstring setup_;
};

class WineMsiexecReference : public NativeDialogsTest {
protected:
    bool RunsSetup() const override { return false; }
};

class NativeDialogsModeTest : public NativeDialogsTest, public ::testing::WithParamInterface<bool> {
protected:
    std::wstring Mode() const { return GetParam() ? L"uithread-" : L"own-thread-"; }
};

}  // namespace

// Wine's msiexec draws the package with its internal UI: the package is
// sound, and its pictures are the reference for geometry and texts.
TEST_F(WineMsiexecReference, DrawsThePackagesDialogs) {
    const std::wstring reference = UiDriver::ShotFolder() + L"\\reference";
    CreateDirectoryW(reference.c_str(), nullptr);
    // Kept for the start-up benchmark.
    const std::wstring package = reference + L"\\probe.msi";
    ASSERT_TRUE(nativedialogs::BuildNativeDialogsPackage(package));

    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    NativeDialogsRun run(std::wstring(system) + L"\\msiexec.exe", L"/i \"" + package + L"\"");
    ASSERT_TRUE(run.Started());
    HWND welcome = UiDriver::WaitForWindow([&] { return DialogWithChild(run, L"&Next >"); }, kFirstWindowLimit);
    ASSERT_NE(nullptr, welcome) << N(run.Dump());
    EXPECT_EQ(nativedialogs::kWindowTitle, WindowTree::Describe(welcome).text);
    Sleep(300);  // painted
    UiDriver::SaveShot(welcome, L"reference\\welcome");
    std::printf("Wine's msiexec WelcomeDlg:\n%s", N(WindowTree::ToText(WindowTree::Capture(welcome))).c_str());

    Click(welcome, ChildWindow(welcome, L"Button", L"&Next >"));
    HWND second = WaitForDialogWithChild(run, L"&Install");
    EXPECT_NE(nullptr, second) << N(run.Dump());
    if (second) {
        Sleep(300);
        UiDriver::SaveShot(second, L"reference\\dlg2");
        Click(second, ChildWindow(second, L"Button", L"Cancel"));
    }
    HWND cancel = WaitForDialogWithChild(run, L"&Yes");
    ASSERT_NE(nullptr, cancel) << N(run.Dump());
    Sleep(300);
    UiDriver::SaveShot(cancel, L"reference\\cancel");
    std::printf("Wine's msiexec CancelDlg:\n%s", N(WindowTree::ToText(WindowTree::Capture(cancel))).c_str());
    Click(cancel, ChildWindow(cancel, L"Button", L"&Yes"));
    HWND exit = WaitForDialogWithChild(run, L"Interrupted");
    ASSERT_NE(nullptr, exit) << N(run.Dump());
    Sleep(300);
    UiDriver::SaveShot(exit, L"reference\\userexit");
    Click(exit, ChildWindow(exit, L"Button", L"&Finish"));
    DWORD code = 0;
    ASSERT_TRUE(run.WaitForExit(kRunLimit, code));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), code);
}

TEST_P(NativeDialogsModeTest, WelcomeDlgShowsInTheHostAndCancelEndsTheRun) {
    NativeDialogsRun run(setup_, SetupArgs(Package(), GetParam()));
    ASSERT_TRUE(run.Started());
    HWND host = WaitForWelcome(run);
    ASSERT_NE(nullptr, host) << "no WelcomeDlg\n" << N(run.Dump());
    ExpectWelcome(host, 100, Mode() + L"welcome");

    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), CancelToTheEnd(run, host, Mode()));
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(nativedialogs::kProductCode));
    ExpectNothingLeft(run);
}

TEST_P(NativeDialogsModeTest, NextInstallAndFinishInstallTheProduct) {
    NativeDialogsRun run(setup_, SetupArgs(Package(), GetParam()));
    ASSERT_TRUE(run.Started());
    HWND host = WaitForWelcome(run);
    ASSERT_NE(nullptr, host) << N(run.Dump());
    Click(host, ChildWindow(host, L"Button", L"&Next >"));
    HWND second = WaitForDialogWithChild(run, L"&Install");
    ASSERT_NE(nullptr, second) << N(run.Dump());
    Click(second, ChildWindow(second, L"Button", L"&Install"));
    // ProgressDlg is modeless: the sequence goes on to ExitDialog by itself
    // (its picture is taken when it stays long enough to be seen).
    bool progressShot = false;
    HWND exit = UiDriver::WaitForWindow(
        [&] {
            HWND progress = progressShot ? nullptr : DialogWithChild(run, L"Installing Probe Product");
            if (progress)
                progressShot = !UiDriver::SaveShot(progress, Mode() + L"progressdlg").empty();
            return DialogWithChild(run, L"Completed");
        },
        kRunLimit);
    ASSERT_NE(nullptr, exit) << N(run.Dump());
    UiDriver::SaveShot(exit, Mode() + L"exitdialog");
    Click(exit, ChildWindow(exit, L"Button", L"&Finish"));
    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(kRunLimit, code)) << N(run.Dump());
    EXPECT_EQ(0u, code);
    EXPECT_EQ(INSTALLSTATE_DEFAULT, MsiQueryProductStateW(nativedialogs::kProductCode));
    ExpectNothingLeft(run);
}

INSTANTIATE_TEST_SUITE_P(ThreadModes, NativeDialogsModeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("UiThreadSwitch") : std::string("OwnUiThread");
                         });

// Keys and clicks as a user gives them: the tab ring, Enter on the default
// button, Back, Esc to the cancel question and back, Alt+N, the folder
// picker, then the install to its end.
TEST_F(NativeDialogsTest, KeysAndClicksDriveTheDialogs) {
    NativeDialogsRun run(setup_, SetupArgs(Package(), false));
    ASSERT_TRUE(run.Started());
    HWND host = WaitForWelcome(run);
    ASSERT_NE(nullptr, host) << N(run.Dump());
    HWND next = ChildWindow(host, L"Button", L"&Next >");
    HWND cancel = ChildWindow(host, L"Button", L"Cancel");
    ASSERT_TRUE(UiDriver::WaitUntil([&] { return WindowTree::FocusOf(host) == next; }, 3000))
        << N(WindowTree::ToText(WindowTree::Capture(host)));

    // Tab: Next -> Cancel -> Next (Back is disabled, the statics are no stops).
    Press(host, VK_TAB);
    EXPECT_TRUE(UiDriver::WaitUntil([&] { return WindowTree::FocusOf(host) == cancel; }, 3000));
    Press(host, VK_TAB);
    EXPECT_TRUE(UiDriver::WaitUntil([&] { return WindowTree::FocusOf(host) == next; }, 3000));

    // Enter: Next is the default; Dlg2 takes the same rectangle.
    const WindowInfo welcome = WindowTree::Capture(host);
    Press(host, VK_RETURN);
    HWND second = WaitForDialogWithChild(run, L"&Install");
    ASSERT_NE(nullptr, second) << N(run.Dump());
    EXPECT_EQ(host, second) << "Dlg2 is shown in the host window";
    EXPECT_TRUE(SameRect(welcome.windowRect, WindowTree::Describe(second).windowRect));
    UiDriver::SaveShot(second, L"dlg2");

    // Back: WelcomeDlg again, with new statics numbered above the old ones.
    Click(second, ChildWindow(second, L"Button", L"< &Back"));
    host = WaitForWelcome(run);
    ASSERT_NE(nullptr, host) << N(run.Dump());
    ASSERT_TRUE(UiDriver::WaitUntil([&] { return ChildWindow(host, L"Static", L"Welcome") != nullptr; }, kStepLimit));
    const WindowInfo again = WindowTree::Capture(host);
    EXPECT_GT(MinStaticId(again), MaxStaticId(welcome)) << N(WindowTree::ToText(again));
    EXPECT_TRUE(SameRect(welcome.windowRect, again.windowRect));

    // Esc: CancelDlg, owned by the host and centred on it.
    Press(host, VK_ESCAPE);
    HWND question = WaitForDialogWithChild(run, L"&Yes");
    ASSERT_NE(nullptr, question) << N(run.Dump());
    const WindowInfo asked = WindowTree::Describe(question);
    UiDriver::SaveShot(question, L"canceldlg");
    EXPECT_EQ(host, asked.owner);
    const RECT& h = again.windowRect;
    const RECT& q = asked.windowRect;
    EXPECT_EQ(h.left + (h.right - h.left) / 2 - (q.right - q.left) / 2, q.left) << N(run.Dump());
    EXPECT_EQ(h.top + (h.bottom - h.top) / 2 - (q.bottom - q.top) / 2, q.top) << N(run.Dump());
    EXPECT_FALSE(IsWindowEnabled(host)) << "the host is disabled under the question";

    // Esc there: No (EndDialog Return) gives back an enabled WelcomeDlg.
    Press(question, VK_ESCAPE);
    EXPECT_TRUE(UiDriver::WaitForGone(question, kStepLimit)) << N(run.Dump());
    EXPECT_TRUE(UiDriver::WaitUntil([&] { return IsWindowEnabled(host) != FALSE; }, kStepLimit));
    EXPECT_NE(nullptr, ChildWindow(host, L"Static", L"Welcome"));

    // Alt+N acts as Next, once the Cancel run that asked has ended.
    ASSERT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit)) << N(run.Dump());
    Press(host, 'N', true);
    second = WaitForDialogWithChild(run, L"&Install");
    ASSERT_NE(nullptr, second) << N(run.Dump());

    // Browse: the folder picker with the package's texts, owned by the host;
    // Abort gives Dlg2 back.
    Click(second, ChildWindow(second, L"Button", L"B&rowse..."));
    HWND picker = run.WaitForWindow(std::wstring(), L"Where?", kStepLimit);
    ASSERT_NE(nullptr, picker) << N(run.Dump());
    Sleep(300);  // painted
    UiDriver::SaveShot(picker, L"picker");
    EXPECT_EQ(host, WindowTree::Describe(picker).owner);
    EXPECT_NE(nullptr, ChildWindow(picker, L"Button", L"Select Folder")) << N(WindowTree::ToText(WindowTree::Capture(picker)));
    HWND abort = ChildWindow(picker, L"Button", L"Abort");
    ASSERT_NE(nullptr, abort) << N(WindowTree::ToText(WindowTree::Capture(picker)));
    Click(picker, abort);
    EXPECT_TRUE(UiDriver::WaitForGone(picker, kStepLimit));
    EXPECT_TRUE(UiDriver::WaitUntil([&] { return IsWindowEnabled(host) != FALSE; }, kStepLimit));
    EXPECT_EQ(second, DialogWithChild(run, L"&Install"));

    // Install to the end, once the Browse run has ended.
    ASSERT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit)) << N(run.Dump());
    Click(second, ChildWindow(second, L"Button", L"&Install"));
    HWND exit = WaitForDialogWithChild(run, L"Completed", kRunLimit);
    ASSERT_NE(nullptr, exit) << N(run.Dump());
    Click(exit, ChildWindow(exit, L"Button", L"&Finish"));
    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(kRunLimit, code)) << N(run.Dump());
    EXPECT_EQ(0u, code);
    ExpectNothingLeft(run);
}

// An error that an action raises after WelcomeDlg shows a box owned by the
// host window; the failed run then ends with 1603.
TEST_F(NativeDialogsTest, ErrorBoxAfterWelcomeIsOwnedByTheHost) {
    nativedialogs::PackageOptions options;
    options.errorAfterWelcome = true;
    options.errorActionDll = BuildFile(L"tools\\erroraction\\erroraction.dll");
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(options.errorActionDll.c_str()))
        << "the erroraction target is not built";
    NativeDialogsRun run(setup_, SetupArgs(Package(options), false));
    ASSERT_TRUE(run.Started());
    HWND host = WaitForWelcome(run);
    ASSERT_NE(nullptr, host) << N(run.Dump());
    Press(host, VK_RETURN);

    HWND box = UiDriver::WaitForWindow(
        [&]() -> HWND {
            for (HWND w : run.VisibleWindows()) {
                wchar_t text[512] = {};
                GetDlgItemTextW(w, 0xFFFF, text, 512);  // a message box's text control
                if (wcsstr(text, L"Test error box"))
                    return w;
            }
            return nullptr;
        },
        kStepLimit * 2);
    ASSERT_NE(nullptr, box) << N(run.Dump());
    Sleep(300);  // painted
    UiDriver::SaveShot(box, L"error-box");
    EXPECT_EQ(host, WindowTree::Describe(box).owner) << N(run.Dump());
    Click(box, GetDlgItem(box, IDNO));
    DWORD code = 0;
    ASSERT_TRUE(run.WaitForExit(kRunLimit, code)) << N(run.Dump());
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_FAILURE), code);
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(nativedialogs::kProductCode));
    ExpectNothingLeft(run);
}

// TW_CF_TYPE 1: the host wears the package's frame images around the same
// client area, and a click on the frame's close box asks the cancel question.
TEST_F(NativeDialogsTest, CustomFrameTypeOneWearsTheSkin) {
    nativedialogs::PackageOptions options;
    options.customFrame = true;
    NativeDialogsRun run(setup_, SetupArgs(Package(options), false));
    ASSERT_TRUE(run.Started());
    HWND host = WaitForWelcome(run);
    ASSERT_NE(nullptr, host) << N(run.Dump());
    Sleep(300);  // painted
    UiDriver::SaveShot(host, L"custom-frame");
    const WindowInfo info = WindowTree::Describe(host);
    const std::string dump = N(WindowTree::ToText(WindowTree::Capture(host)));
    EXPECT_EQ(493, info.ClientWidth()) << dump;
    EXPECT_EQ(360, info.ClientHeight()) << dump;

    // Points of the window: the top border (red), the caption right of the
    // title (blue), the left border (green); the rounded corner is cut.
    const RECT& w = info.windowRect;
    const int middle = (w.right - w.left) / 2;
    const struct {
        POINT at;
        COLORREF colour;
    } points[] = {
        {{middle, 1}, RGB(0xFF, 0, 0)},
        {{w.right - w.left - 120, 20}, RGB(0, 0, 0xFF)},
        {{1, (w.bottom - w.top) / 2}, RGB(0, 0xFF, 0)},
    };
    for (const auto& p : points) {
        const COLORREF seen = UiDriver::PixelAt({w.left + p.at.x, w.top + p.at.y});
        EXPECT_EQ(p.colour, seen) << "at (" << p.at.x << ", " << p.at.y << ") " << Hex(seen);
    }
    EXPECT_NE(RGB(0xFF, 0, 0), UiDriver::PixelAt({w.left, w.top})) << "the top-left corner is not cut";

    // The close box: found by hit-testing along the caption from the right.
    POINT close = {};
    for (int x = w.right - 2; x > w.left + middle && !close.x; --x) {
        DWORD_PTR hit = 0;
        if (SendMessageTimeoutW(host, WM_NCHITTEST, 0, MAKELPARAM(x, w.top + 15), SMTO_ABORTIFHUNG, 2000, &hit) &&
            hit == HTCLOSE)
            close = {x - 5, w.top + 15};
    }
    ASSERT_NE(0, close.x) << "no HTCLOSE on the caption\n" << dump;
    PostMessageW(host, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(close.x, close.y));
    PostMessageW(host, WM_NCLBUTTONUP, HTCLOSE, MAKELPARAM(close.x, close.y));
    HWND question = WaitForDialogWithChild(run, L"&Yes");
    ASSERT_NE(nullptr, question) << N(run.Dump());
    UiDriver::SaveShot(question, L"custom-frame-canceldlg");
    Click(question, ChildWindow(question, L"Button", L"&No"));
    EXPECT_TRUE(UiDriver::WaitForGone(question, kStepLimit));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), CancelToTheEnd(run, host, L"custom-frame-"));
    ExpectNothingLeft(run);
}
