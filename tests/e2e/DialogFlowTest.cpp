// End to end: the built setup.exe walks a typical wizard (welcome, license,
// folder, features, ready, progress, finish) driven only by the keys a user
// presses (Enter, Alt+letter, Esc), and what the pages chose reaches the
// installed product: the folder, the feature selection and a property set by
// a button, which the execute process writes to the registry. Also: the
// cancel question, the size pseudo-properties, and a failed execute phase
// ending on FatalError.
#include <windows.h>
#include <msi.h>
#include <shlobj.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/FileUtil.h"
#include "tests/e2e/DialogFlowPackage.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include "tests/support/WineCheck.h"

namespace {

// The package's dialogs, for the waits until their control-event runs end.
const std::vector<std::wstring> kDialogs = {L"WelcomeDlg",  L"LicenseDlg", L"InstallDirDlg", L"FeaturesDlg",
                                            L"VerifyReadyDlg", L"ProgressDlg", L"ExitDialog", L"UserExit",
                                            L"FatalError", L"CancelDlg"};

using nativedialogs::NativeDialogsRun;

constexpr DWORD kFirstWindowLimit = 90000;
constexpr DWORD kStepLimit = 15000;
constexpr DWORD kRunLimit = 180000;

const wchar_t kCancelQuestion[] = L"Are you sure you want to cancel Flow Product installation?";

std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

// The visible Static child of window with this text, null when none.
HWND VisibleStatic(HWND window, const std::wstring& text) {
    for (const WindowInfo& child : WindowTree::Capture(window).children)
        if (child.visible && _wcsicmp(child.className.c_str(), L"Static") == 0 && child.text == text)
            return child.handle;
    return nullptr;
}

// True when window or one of its descendants has a text containing part.
bool HasTextContaining(const WindowInfo& window, const std::wstring& part) {
    if (window.text.find(part) != std::wstring::npos)
        return true;
    for (const WindowInfo& child : window.children)
        if (HasTextContaining(child, part))
            return true;
    return false;
}

// The run's visible top-level window that shows a Static with this text.
HWND WindowShowing(const NativeDialogsRun& run, const std::wstring& text) {
    for (HWND w : run.VisibleWindows())
        if (VisibleStatic(w, text))
            return w;
    return nullptr;
}

std::wstring KnownFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::wstring DefaultInstallFolder() {
    return KnownFolder(CSIDL_PROGRAM_FILES) + L"\\" + dialogflow::kDefaultFolderName;
}

// [LocalAppDataFolder]Halvorn\Tarnwick
std::wstring UninstallerRoot() { return KnownFolder(CSIDL_LOCAL_APPDATA) + L"\\Halvorn\\Tarnwick"; }

std::wstring UninstallerFolder() { return UninstallerRoot() + L"\\" + dialogflow::kProductCode; }

uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring RegistryText() {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, dialogflow::kRegistryKey, dialogflow::kRegistryValue, RRF_RT_REG_SZ,
                     nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

class DialogFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        ASSERT_TRUE(PathExists(setup_)) << "setup.exe is not built";
        otherFolder_ = folder_.File(L"other place");
        Clean();
    }
    void TearDown() override { Clean(); }

    void Clean() const {
        if (MsiQueryProductStateW(dialogflow::kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            // Wine difference: Wine's msi resolves an uninstall's folders from
            // the Directory table, not from where the components went, and
            // would leave the files of the other folder behind.
            const std::wstring where = L"INSTALLDIR=\"" + installedTo_ + L"\"";
            EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                      MsiConfigureProductExW(dialogflow::kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT,
                                             installedTo_.empty() ? nullptr : where.c_str()));
        }
        RegDeleteKeyW(HKEY_CURRENT_USER, dialogflow::kRegistryKey);
        FileUtil::DeleteFolderTree(UninstallerFolder().c_str());
    }

    std::wstring Package(const std::wstring& uninstallerName = std::wstring(), bool failInExecute = false) {
        dialogflow::FlowPackageOptions options;
        options.otherFolder = otherFolder_;
        options.uninstallerName = uninstallerName;
        options.failInExecute = failInExecute;
        const std::wstring path = folder_.File(L"flow.msi");
        EXPECT_TRUE(dialogflow::BuildDialogFlowPackage(path, options));
        return path;
    }

    // uiThread: "/uithread", the dialogs run on the session's thread.
    static std::wstring Args(const std::wstring& package, bool uiThread = false) {
        return L"/i \"" + package + L"\" /no_ini" + (uiThread ? L" /uithread" : L"");
    }

    // Waits for the dialog whose first text is title, records it and saves
    // its picture as dialogflow\<shot>. Null (and a failure with every
    // window of the run) when it does not come.
    HWND Expect(const NativeDialogsRun& run, const std::wstring& title, const std::wstring& shot,
                DWORD timeoutMs = kStepLimit) {
        HWND dialog = UiDriver::WaitForWindow([&] { return WindowShowing(run, title); }, timeoutMs);
        if (!dialog) {
            ADD_FAILURE() << "\"" << N(title) << "\" did not come after " << N(Seen()) << "\n" << N(run.Dump());
            return nullptr;
        }
        seen_.push_back(title);
        // Keys go to the focus: wait until the dialog has one, and painted.
        UiDriver::WaitUntil([&] { return WindowTree::FocusOf(dialog) != nullptr; }, 3000);
        Sleep(300);
        UiDriver::SaveShot(dialog, L"dialogflow\\" + shot);
        return dialog;
    }

    std::wstring Seen() const {
        std::wstring text;
        for (const std::wstring& title : seen_)
            text += (text.empty() ? L"" : L" -> ") + title;
        return text.empty() ? L"(nothing)" : text;
    }

    static void Key(HWND dialog, WORD key) {
        EXPECT_TRUE(UiDriver::Activate(dialog)) << "could not bring the dialog to the front";
        EXPECT_TRUE(UiDriver::PressKey(key));
    }
    static void Alt(HWND dialog, wchar_t letter) {
        EXPECT_TRUE(UiDriver::Activate(dialog)) << "could not bring the dialog to the front";
        EXPECT_TRUE(UiDriver::AltLetter(letter));
    }

    // Presses Alt+letter for a button whose events end by setting the
    // property a Text of the dialog shows, and waits until it shows note.
    static bool PressAndWaitForNote(const NativeDialogsRun& run, HWND dialog, wchar_t letter,
                                    const std::wstring& note) {
        Alt(dialog, letter);
        const bool shown = UiDriver::WaitUntil([&] { return VisibleStatic(dialog, note) != nullptr; }, kStepLimit);
        EXPECT_TRUE(shown) << "no \"" << N(note) << "\" after Alt+" << static_cast<char>(letter) << "\n"
                           << N(run.Dump());
        // The note is the last event of the button; its publisher thread ends
        // right after, and the dialog refuses activations until then.
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit)) << N(run.Dump());
        return shown;
    }

    // The modeless ProgressDlg (pictured when it stays long enough), then
    // the dialog that ends the run (ExitDialog, or FatalError or UserExit
    // when the install did not succeed); Enter on its Finish; the run's exit
    // code (1 when no end dialog came).
    DWORD InstallToTheEnd(NativeDialogsRun& run, const std::wstring& shotPrefix) {
        bool pictured = false;
        std::wstring end;
        HWND exit = UiDriver::WaitForWindow(
            [&]() -> HWND {
                HWND progress = pictured ? nullptr : WindowShowing(run, L"Installing Flow Product");
                if (progress)
                    pictured = !UiDriver::SaveShot(progress, L"dialogflow\\" + shotPrefix + L"progressdlg").empty();
                for (const wchar_t* title : {L"Completed", L"Failed", L"Interrupted"}) {
                    if (HWND w = WindowShowing(run, title)) {
                        end = title;
                        return w;
                    }
                }
                return nullptr;
            },
            kRunLimit);
        if (pictured)
            seen_.push_back(L"Installing Flow Product");
        if (!exit) {
            ADD_FAILURE() << "no end dialog after " << N(Seen()) << "\n" << N(run.Dump());
            return 1;
        }
        seen_.push_back(end);
        Sleep(300);
        UiDriver::SaveShot(exit, L"dialogflow\\" + shotPrefix + (end == L"Completed" ? L"exitdialog" : L"enddialog"));
        Key(exit, VK_RETURN);
        return ExitCode(run);
    }

    // Esc, the cancel question, Alt+Y, UserExit, Enter; the exit code.
    DWORD CancelToTheEnd(NativeDialogsRun& run, HWND dialog, const std::wstring& shotPrefix) {
        Key(dialog, VK_ESCAPE);
        HWND question = Expect(run, kCancelQuestion, shotPrefix + L"canceldlg");
        if (!question)
            return 1;
        Alt(question, 'Y');
        HWND exit = Expect(run, L"Interrupted", shotPrefix + L"userexit");
        if (!exit)
            return 1;
        Key(exit, VK_RETURN);
        return ExitCode(run);
    }

    static DWORD ExitCode(NativeDialogsRun& run) {
        DWORD code = 1;
        EXPECT_TRUE(run.WaitForExit(kRunLimit, code)) << "the run did not end\n" << N(run.Dump());
        return code;
    }

    ScratchFolder folder_;
    std::wstring setup_;
    std::wstring otherFolder_;
    // Where the product went when it was not the default folder.
    std::wstring installedTo_;
    std::vector<std::wstring> seen_;
};

}  // namespace

// The whole wizard, twice. First: back and forth, "Other folder", "No
// extras", the cancel question declined, Install: the Main file lands in the
// other folder, Extras' file nowhere, the property set by Install reaches the
// registry, and the setup leaves its copy as the product's uninstaller.
// Second (after an uninstall, dialogs on the session's thread): the default
// folder and "All features" bring Extras' file back, and an uninstaller name
// that climbs out of its folder copies nothing.
TEST_F(DialogFlowTest, WalkInstallsWhatThePagesChose) {
    {
        SCOPED_TRACE("other folder, no extras");
        NativeDialogsRun run(setup_, Args(Package(L"uninst.exe")));
        ASSERT_TRUE(run.Started());
        HWND dialog = Expect(run, L"Welcome", L"welcome", kFirstWindowLimit);
        ASSERT_NE(nullptr, dialog);
        Key(dialog, VK_RETURN);
        ASSERT_NE(nullptr, dialog = Expect(run, L"License agreement", L"licensedlg"));
        // Title, Line, the terms, the check box and the three buttons.
        EXPECT_EQ(7u, WindowTree::Capture(dialog).children.size())
            << N(WindowTree::ToText(WindowTree::Capture(dialog)));
        Alt(dialog, 'B');
        ASSERT_NE(nullptr, dialog = Expect(run, L"Welcome", L"welcome-again"));
        Key(dialog, VK_RETURN);
        ASSERT_NE(nullptr, dialog = Expect(run, L"License agreement", L"licensedlg-again"));
        Alt(dialog, 'N');

        ASSERT_NE(nullptr, dialog = Expect(run, L"Destination folder", L"installdirdlg"));
        EXPECT_NE(nullptr, VisibleStatic(dialog, L"Default folder"));
        // SetTargetPath ends the path with a backslash.
        const std::wstring otherNote = L"Other folder: " + otherFolder_ + L"\\";
        ASSERT_TRUE(PressAndWaitForNote(run, dialog, 'O', otherNote));
        UiDriver::SaveShot(dialog, L"dialogflow\\installdirdlg-other");
        // Back and forth: the page is built again from the properties.
        Alt(dialog, 'B');
        ASSERT_NE(nullptr, dialog = Expect(run, L"License agreement", L"licensedlg-back"));
        Alt(dialog, 'N');
        ASSERT_NE(nullptr, dialog = Expect(run, L"Destination folder", L"installdirdlg-again"));
        EXPECT_NE(nullptr, VisibleStatic(dialog, otherNote)) << N(WindowTree::ToText(WindowTree::Capture(dialog)));
        // The mnemonic moved the focus off Next: Alt+N, not Enter.
        Alt(dialog, 'N');

        ASSERT_NE(nullptr, dialog = Expect(run, L"Features", L"featuresdlg"));
        ASSERT_TRUE(PressAndWaitForNote(run, dialog, 'X', dialogflow::kNoExtrasNote));
        UiDriver::SaveShot(dialog, L"dialogflow\\featuresdlg-noextras");
        Alt(dialog, 'N');

        // Esc asks; Esc again (No) gives the page back.
        ASSERT_NE(nullptr, dialog = Expect(run, L"Ready to install", L"verifyreadydlg"));
        Key(dialog, VK_ESCAPE);
        HWND question = Expect(run, kCancelQuestion, L"verifyreadydlg-canceldlg");
        ASSERT_NE(nullptr, question);
        Key(question, VK_ESCAPE);
        EXPECT_TRUE(UiDriver::WaitForGone(question, kStepLimit)) << N(run.Dump());
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return IsWindowEnabled(dialog) != FALSE; }, kStepLimit));
        ASSERT_EQ(dialog, WindowShowing(run, L"Ready to install")) << N(run.Dump());
        // The page's Cancel run ends after the question has gone.
        EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit)) << N(run.Dump());
        Alt(dialog, 'I');
        EXPECT_EQ(0u, InstallToTheEnd(run, L""));
        // ProgressDlg may come and go between two looks.
        const std::wstring walk = L"Welcome -> License agreement -> Welcome -> License agreement -> "
                                  L"Destination folder -> License agreement -> Destination folder -> Features -> "
                                  L"Ready to install -> " + std::wstring(kCancelQuestion) + L" -> ";
        EXPECT_TRUE(Seen() == walk + L"Completed" || Seen() == walk + L"Installing Flow Product -> Completed")
            << N(Seen());

        installedTo_ = otherFolder_;
        EXPECT_EQ(INSTALLSTATE_DEFAULT, MsiQueryProductStateW(dialogflow::kProductCode));
        EXPECT_TRUE(PathExists(otherFolder_ + L"\\" + dialogflow::kMainFile)) << N(otherFolder_);
        EXPECT_FALSE(PathExists(otherFolder_ + L"\\" + dialogflow::kExtrasFile));
        EXPECT_FALSE(PathExists(DefaultInstallFolder() + L"\\" + dialogflow::kMainFile));
        EXPECT_EQ(dialogflow::kMyPropValue, RegistryText()) << "MYPROP did not reach the execute process";
        // Without SaveExtUIStub the running setup.exe is the copy.
        EXPECT_EQ(FileSize(setup_), FileSize(UninstallerFolder() + L"\\uninst.exe"))
            << "no uninstaller copy in " << N(UninstallerFolder());
    }

    Clean();
    installedTo_.clear();
    EXPECT_FALSE(PathExists(otherFolder_ + L"\\" + dialogflow::kMainFile)) << "the uninstall left the file";
    seen_.clear();
    {
        SCOPED_TRACE("default folder, all features, dialogs on the session's thread");
        NativeDialogsRun run(setup_, Args(Package(L"..\\x.exe"), true));
        ASSERT_TRUE(run.Started());
        HWND dialog = Expect(run, L"Welcome", L"second-welcome", kFirstWindowLimit);
        ASSERT_NE(nullptr, dialog);
        Key(dialog, VK_RETURN);
        ASSERT_NE(nullptr, dialog = Expect(run, L"License agreement", L"second-licensedlg"));
        Alt(dialog, 'N');
        ASSERT_NE(nullptr, dialog = Expect(run, L"Destination folder", L"second-installdirdlg"));
        Key(dialog, VK_RETURN);
        ASSERT_NE(nullptr, dialog = Expect(run, L"Features", L"second-featuresdlg"));
        ASSERT_TRUE(PressAndWaitForNote(run, dialog, 'A', dialogflow::kAllFeaturesNote));
        UiDriver::SaveShot(dialog, L"dialogflow\\second-featuresdlg-all");
        Alt(dialog, 'N');
        ASSERT_NE(nullptr, dialog = Expect(run, L"Ready to install", L"second-verifyreadydlg"));
        Key(dialog, VK_RETURN);
        EXPECT_EQ(0u, InstallToTheEnd(run, L"second-"));

        EXPECT_EQ(INSTALLSTATE_DEFAULT, MsiQueryProductStateW(dialogflow::kProductCode));
        EXPECT_TRUE(PathExists(DefaultInstallFolder() + L"\\" + dialogflow::kMainFile)) << N(DefaultInstallFolder());
        EXPECT_TRUE(PathExists(DefaultInstallFolder() + L"\\" + dialogflow::kExtrasFile));
        EXPECT_FALSE(PathExists(otherFolder_ + L"\\" + dialogflow::kMainFile));
        EXPECT_EQ(dialogflow::kMyPropValue, RegistryText());
        EXPECT_FALSE(PathExists(UninstallerRoot() + L"\\x.exe")) << "the name climbed out of its folder";
        EXPECT_FALSE(PathExists(UninstallerFolder())) << "something was copied for \"..\\x.exe\"";
    }
}

// Esc on the first page asks; Yes ends the run as a user exit with nothing
// installed.
TEST_F(DialogFlowTest, EscapeOnWelcomeAndYesEndsAsUserExit) {
    NativeDialogsRun run(setup_, Args(Package()));
    ASSERT_TRUE(run.Started());
    HWND welcome = Expect(run, L"Welcome", L"cancel-welcome", kFirstWindowLimit);
    ASSERT_NE(nullptr, welcome);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), CancelToTheEnd(run, welcome, L"cancel-"));
    EXPECT_EQ(L"Welcome -> " + std::wstring(kCancelQuestion) + L" -> Interrupted", Seen());
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(dialogflow::kProductCode));
    EXPECT_FALSE(PathExists(DefaultInstallFolder() + L"\\" + dialogflow::kMainFile));
    EXPECT_FALSE(PathExists(otherFolder_));
    EXPECT_EQ(L"<none>", RegistryText());
    EXPECT_FALSE(PathExists(UninstallerFolder()));
}

// The pseudo-properties TwDlgWeight and TwDlgHeight set by a button resize
// the dialog on screen, each in its own direction; nothing else moves.
TEST_F(DialogFlowTest, SizePseudoPropertiesResizeTheDialog) {
    NativeDialogsRun run(setup_, Args(Package()));
    ASSERT_TRUE(run.Started());
    HWND welcome = Expect(run, L"Welcome", L"resize-before", kFirstWindowLimit);
    ASSERT_NE(nullptr, welcome);
    const WindowInfo before = WindowTree::Describe(welcome);
    const std::string dump = N(WindowTree::ToText(WindowTree::Capture(welcome)));
    ASSERT_EQ(493, before.ClientWidth()) << dump;  // 370 units at 16/12
    ASSERT_EQ(360, before.ClientHeight()) << dump;

    Alt(welcome, 'W');
    const int wider = dialogflow::kWiderUnits * 16 / 12;
    EXPECT_TRUE(UiDriver::WaitUntil([&] { return WindowTree::Describe(welcome).ClientWidth() == wider; }, kStepLimit))
        << N(WindowTree::ToText(WindowTree::Describe(welcome)));
    const WindowInfo widened = WindowTree::Describe(welcome);
    EXPECT_EQ(360, widened.ClientHeight());
    EXPECT_EQ(before.windowRect.left, widened.windowRect.left);
    EXPECT_EQ(before.windowRect.top, widened.windowRect.top);
    Sleep(300);
    UiDriver::SaveShot(welcome, L"dialogflow\\resize-wider");

    Alt(welcome, 'T');
    const int taller = dialogflow::kTallerUnits * 16 / 12;
    EXPECT_TRUE(
        UiDriver::WaitUntil([&] { return WindowTree::Describe(welcome).ClientHeight() == taller; }, kStepLimit))
        << N(WindowTree::ToText(WindowTree::Describe(welcome)));
    EXPECT_EQ(wider, WindowTree::Describe(welcome).ClientWidth()) << "the height request changed the width";
    Sleep(300);
    UiDriver::SaveShot(welcome, L"dialogflow\\resize-taller");

    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), CancelToTheEnd(run, welcome, L"resize-"));
}

// An error in the execute phase comes up as a message box; after OK the
// install is rolled back and the run ends on FatalError with 1603.
TEST_F(DialogFlowTest, ErrorInTheExecutePhaseEndsOnFatalError) {
    NativeDialogsRun run(setup_, Args(Package(std::wstring(), true)));
    ASSERT_TRUE(run.Started());
    HWND dialog = Expect(run, L"Welcome", L"failure-welcome", kFirstWindowLimit);
    ASSERT_NE(nullptr, dialog);
    const struct {
        const wchar_t* title;
        const wchar_t* shot;
    } pages[] = {{L"License agreement", L"failure-licensedlg"},
                 {L"Destination folder", L"failure-installdirdlg"},
                 {L"Features", L"failure-featuresdlg"},
                 {L"Ready to install", L"failure-verifyreadydlg"}};
    bool onLicense = false;
    for (const auto& page : pages) {
        if (onLicense)
            Alt(dialog, 'N');
        else
            Key(dialog, VK_RETURN);
        ASSERT_NE(nullptr, dialog = Expect(run, page.title, page.shot));
        onLicense = page.title == std::wstring(L"License agreement");
    }
    Key(dialog, VK_RETURN);

    HWND message = UiDriver::WaitForWindow(
        [&]() -> HWND {
            for (HWND w : run.VisibleWindows())
                if (HasTextContaining(WindowTree::Capture(w), dialogflow::kFailureText))
                    return w;
            return nullptr;
        },
        kRunLimit);
    ASSERT_NE(nullptr, message) << "no error message after " << N(Seen()) << "\n" << N(run.Dump());
    Sleep(300);
    UiDriver::SaveShot(message, L"dialogflow\\failure-message");
    const std::string shown = N(WindowTree::ToText(WindowTree::Capture(message)));
    const WindowInfo box = WindowTree::Describe(message);
    if (RunningUnderWine()) {
        // Wine difference (measured): Wine's msi shows the text of a type-19
        // action in a box of its own (caption "Error", no owner, in the
        // execute process) instead of sending it to the external UI.
        EXPECT_EQ(L"Error", box.text) << shown;
        EXPECT_NE(run.ProcessId(), box.processId) << shown;
    } else {
        // Forwarded to the UI process; without ErrorMsgTitle the caption is
        // the product name.
        EXPECT_EQ(L"Flow Product", box.text) << shown;
        EXPECT_EQ(run.ProcessId(), box.processId) << shown;
    }
    Key(message, VK_RETURN);
    EXPECT_TRUE(UiDriver::WaitForGone(message, kStepLimit)) << shown;

    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_FAILURE), InstallToTheEnd(run, L"failure-")) << shown;
    EXPECT_EQ(L"Failed", seen_.back()) << N(Seen()) << "\n" << shown;
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(dialogflow::kProductCode));
    EXPECT_FALSE(PathExists(DefaultInstallFolder() + L"\\" + dialogflow::kMainFile)) << "not rolled back";
    EXPECT_EQ(L"<none>", RegistryText());
}
