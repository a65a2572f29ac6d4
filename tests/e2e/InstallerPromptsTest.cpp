// End to end: the prompts of an installation run by the built setup.exe (full
// UI, the program's own UI sequence): the files-in-use dialogs that an action
// of the execute process asks for, error boxes from a dialog's button and
// from the execute process, the restart question at the end, and a cancel
// while ProgressDlg shows. The tests drive the windows with keys and clicks
// and read what the actions of tools\erroraction were answered.
//
// Wine differences (measured): Wine's InstallValidate sends no files-in-use
// request, so a test action sends the record that Windows' InstallValidate
// sends; Wine shows its own box for a type 19 action, so errors come from a
// test action too; an IDCANCEL answer to ACTIONSTART stops only custom
// actions under Wine, so a custom action follows the one the test cancels.
//
// The restart question must never be answered Yes here: under Wine a real
// restart ends every process of the prefix.
#include <windows.h>
#include <msi.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Holders.h"
#include "tests/e2e/InstallerPromptsPackage.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"

namespace {

using nativedialogs::NativeDialogsRun;

constexpr DWORD kFirstWindowLimit = 90000;
constexpr DWORD kStepLimit = 20000;
constexpr DWORD kRunLimit = 120000;
// A message box's text control (the same id in Windows and Wine).
constexpr int kMessageBoxTextId = 0xFFFF;

const wchar_t kFilesInUseProcess[] = L"{&^&}holder.exe{&^&}Holder Window";
const wchar_t kStandardRebootText[] =
    L"You must restart your system for the configuration changes made to Prompts Product to take effect. Click "
    L"Yes to restart now or No if you plan to manually restart later.";

std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

std::wstring Shot(const std::wstring& name) { return L"prompts\\" + name; }

HWND ChildWindow(HWND parent, const std::wstring& className, const std::wstring& text) {
    for (const WindowInfo& child : WindowTree::Capture(parent).children)
        if (_wcsicmp(child.className.c_str(), className.c_str()) == 0 && child.text == text)
            return child.handle;
    return nullptr;
}

// The visible top-level window of the run with a visible child of this text.
HWND DialogWithChild(const NativeDialogsRun& run, const std::wstring& text) {
    for (HWND w : run.VisibleWindows())
        for (const WindowInfo& child : WindowTree::Capture(w).children)
            if (child.visible && child.text == text)
                return w;
    return nullptr;
}

HWND WaitForDialogWithChild(const NativeDialogsRun& run, const std::wstring& text, DWORD timeoutMs = kStepLimit) {
    return UiDriver::WaitForWindow([&] { return DialogWithChild(run, text); }, timeoutMs);
}

std::wstring MessageBoxText(HWND box) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, kMessageBoxTextId, text, 1024);
    return text;
}

// The run's visible message boxes (dialogs with the box's text control).
std::vector<HWND> MessageBoxes(const NativeDialogsRun& run) {
    std::vector<HWND> boxes;
    for (HWND w : run.VisibleWindows())
        if (WindowTree::Describe(w).className == L"#32770" && GetDlgItem(w, kMessageBoxTextId))
            boxes.push_back(w);
    return boxes;
}

HWND WaitForBox(const NativeDialogsRun& run, const std::wstring& textPart, DWORD timeoutMs = kStepLimit) {
    return UiDriver::WaitForWindow(
        [&]() -> HWND {
            for (HWND box : MessageBoxes(run))
                if (MessageBoxText(box).find(textPart) != std::wstring::npos)
                    return box;
            return nullptr;
        },
        timeoutMs);
}

// The ids of a message box's push buttons.
std::set<int> ButtonIds(HWND box) {
    std::set<int> ids;
    for (const WindowInfo& child : WindowTree::Capture(box).children)
        if (_wcsicmp(child.className.c_str(), L"Button") == 0 && child.visible)
            ids.insert(child.id);
    return ids;
}

bool HasIcon(HWND box) {
    for (const WindowInfo& child : WindowTree::Capture(box).children)
        if (_wcsicmp(child.className.c_str(), L"Static") == 0 && (child.style & SS_TYPEMASK) == SS_ICON)
            return true;
    return false;
}

void Click(HWND dialog, HWND button) {
    ASSERT_NE(nullptr, button);
    EXPECT_TRUE(UiDriver::Activate(dialog)) << "could not bring the dialog to the front";
    EXPECT_TRUE(UiDriver::ClickCentre(button));
}

// The package's dialogs, for the waits until their control-event runs end.
const std::vector<std::wstring> kDialogs = {L"StartDlg",   L"ProgressDlg", L"CancelDlg",  L"ExitDialog",
                                            L"UserExit",   L"FatalError",  L"ErrorDlg",   L"FilesInUse",
                                            L"MsiRMFilesInUse"};

// A click on a package dialog once no control-event run of the package's
// dialogs is going on: a dialog refuses activations while one runs.
void ClickWhenIdle(const NativeDialogsRun& run, HWND dialog, HWND button) {
    EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit)) << N(run.Dump());
    Click(dialog, button);
}

// No on the restart question. A click unless something else lies under the
// No button's centre: then the command is posted, so that nothing can ever
// land on Yes.
void AnswerNo(HWND box) {
    HWND no = GetDlgItem(box, IDNO);
    ASSERT_NE(nullptr, no);
    UiDriver::Activate(box);
    RECT rect = {};
    GetWindowRect(no, &rect);
    const POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    if (WindowFromPoint(centre) == no)
        EXPECT_TRUE(UiDriver::ClickAt(centre));
    else
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), reinterpret_cast<LPARAM>(no));
    EXPECT_TRUE(UiDriver::WaitForGone(box, kStepLimit));
}

std::string ReadText(const std::wstring& path) {
    std::ifstream file(std::string(path.begin(), path.end()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One files-in-use run: the buttons pressed on each request in turn, what the
// action was answered, how the run ends.
struct FilesInUseCase {
    const char* name;
    bool restartManager;
    std::vector<const wchar_t*> buttons;
    const char* answers;
    DWORD exitCode;
    const wchar_t* commandLine;
    bool restartQuestion;
};

class InstallerPromptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(setup_.c_str())) << "setup.exe is not built";
        options_.actionDll = BuildFile(L"tools\\erroraction\\erroraction.dll");
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(options_.actionDll.c_str()))
            << "the erroraction target is not built";
        RemoveProduct();
        ASSERT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(prompts::kProductCode)) << "still installed";
    }
    void TearDown() override { RemoveProduct(); }

    static void RemoveProduct() {
        if (MsiQueryProductStateW(prompts::kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            MsiConfigureProductW(prompts::kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
        }
    }

    std::wstring Package() {
        const std::wstring path = folder_.File(L"prompts.msi");
        EXPECT_TRUE(prompts::BuildInstallerPromptsPackage(path, options_));
        return path;
    }

    std::wstring Args(const std::wstring& extra = std::wstring()) {
        return L"/i \"" + Package() + L"\" /no_ini" + (extra.empty() ? L"" : L" " + extra);
    }

    // The host once it shows ProgressDlg.
    static HWND WaitForProgress(const NativeDialogsRun& run) {
        return WaitForDialogWithChild(run, L"Installing Prompts Product", kFirstWindowLimit);
    }

    // Finish on the end dialog that shows title; then the run's exit code.
    // Every message box seen until the end is counted in boxes.
    static DWORD FinishAt(NativeDialogsRun& run, const std::wstring& title, const std::wstring& shot,
                          std::set<HWND>& boxes) {
        HWND end = WaitForDialogWithChild(run, title, kRunLimit);
        EXPECT_NE(nullptr, end) << "no end dialog " << N(title) << "\n" << N(run.Dump());
        if (!end)
            return 0xFFFFFFFF;
        UiDriver::SaveShot(end, Shot(shot));
        HWND finish = ChildWindow(end, L"Button", L"&Finish");
        EXPECT_TRUE(finish && IsWindowEnabled(finish)) << N(WindowTree::ToText(WindowTree::Capture(end)));
        ClickWhenIdle(run, end, finish);
        return WaitForExitCountingBoxes(run, boxes);
    }

    // Waits for the end while collecting every message box that shows; a
    // restart question among them is answered No.
    static DWORD WaitForExitCountingBoxes(NativeDialogsRun& run, std::set<HWND>& boxes) {
        const bool ended = UiDriver::WaitUntil(
            [&] {
                for (HWND box : MessageBoxes(run)) {
                    if (boxes.insert(box).second)
                        ADD_FAILURE() << "unexpected box: " << N(MessageBoxText(box));
                    if (GetDlgItem(box, IDNO))
                        AnswerNo(box);
                }
                return !run.Running();
            },
            kRunLimit, 50);
        DWORD code = 0xFFFFFFFF;
        EXPECT_TRUE(ended && run.WaitForExit(0, code)) << N(run.Dump());
        return code;
    }

    // The restart question as the program asks it: MB_YESNO |
    // MB_ICONINFORMATION | MB_SETFOREGROUND, no owner, the product's name as
    // title. Answered No; the box is counted in boxes.
    static void ExpectRestartQuestion(NativeDialogsRun& run, const std::wstring& text, const std::wstring& shot,
                                      std::set<HWND>& boxes) {
        HWND box = WaitForBox(run, L"estart");
        ASSERT_NE(nullptr, box) << "no restart question\n" << N(run.Dump());
        boxes.insert(box);
        Sleep(300);  // painted
        UiDriver::SaveShot(box, Shot(shot));
        const WindowInfo info = WindowTree::Describe(box);
        EXPECT_EQ(prompts::kProductName, info.text);
        EXPECT_EQ(text, MessageBoxText(box));
        EXPECT_EQ((std::set<int>{IDYES, IDNO}), ButtonIds(box)) << N(WindowTree::ToText(WindowTree::Capture(box)));
        EXPECT_TRUE(HasIcon(box)) << N(WindowTree::ToText(WindowTree::Capture(box)));
        EXPECT_EQ(nullptr, info.owner);
        EXPECT_EQ(box, GetForegroundWindow()) << "MB_SETFOREGROUND";
        AnswerNo(box);
    }

    // The test holds the action's file open; each request is answered with
    // the case's button, then the run is walked to its end.
    void WalkFilesInUse(const FilesInUseCase& c) {
        const std::wstring held = folder_.File(L"held.txt");
        WriteTextFile(held, "held");
        ScopedHandle holder(CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder) << GetLastError();
        options_.heldFile = held;
        options_.answerFile = folder_.File(L"answers.txt");
        options_.restartManager = c.restartManager;
        NativeDialogsRun run(setup_, Args(c.commandLine));
        ASSERT_TRUE(run.Started());
        HWND progress = WaitForProgress(run);
        ASSERT_NE(nullptr, progress) << N(run.Dump());

        const std::wstring title = c.restartManager ? L"Applications in use" : L"Files in use";
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            SCOPED_TRACE(N(c.buttons[i]));
            HWND dialog = WaitForDialogWithChild(run, title);
            ASSERT_NE(nullptr, dialog) << N(run.Dump());
            ASSERT_TRUE(UiDriver::WaitUntil([&] { return ChildWindow(dialog, L"Button", c.buttons[i]) != nullptr; },
                                            kStepLimit));
            Sleep(300);  // painted
            UiDriver::SaveShot(dialog, Shot(std::wstring(c.name, c.name + strlen(c.name)) + L"-" + std::to_wstring(i)));
            const WindowInfo info = WindowTree::Describe(dialog);
            EXPECT_NE(progress, dialog) << "spawned in a window of its own";
            EXPECT_EQ(progress, info.owner) << N(run.Dump());
            EXPECT_NE(nullptr, ChildWindow(dialog, L"Static", std::wstring(L"Held by ") + kFilesInUseProcess))
                << N(WindowTree::ToText(WindowTree::Capture(dialog)));
            ClickWhenIdle(run, dialog, ChildWindow(dialog, L"Button", c.buttons[i]));
            ASSERT_TRUE(UiDriver::WaitForGone(dialog, kStepLimit) ||
                        UiDriver::WaitUntil([&] { return !IsWindowVisible(dialog); }, 1000))
                << N(run.Dump());
        }

        std::set<HWND> boxes;
        // A restart left to do (declined or suppressed) still completes: 3010.
        if (c.exitCode == 0 || c.exitCode == ERROR_SUCCESS_REBOOT_REQUIRED) {
            HWND end = WaitForDialogWithChild(run, L"Completed", kRunLimit);
            ASSERT_NE(nullptr, end) << N(run.Dump());
            HWND finish = ChildWindow(end, L"Button", L"&Finish");
            ASSERT_TRUE(finish && IsWindowEnabled(finish)) << N(WindowTree::ToText(WindowTree::Capture(end)));
            ClickWhenIdle(run, end, finish);
            if (c.restartQuestion)
                ExpectRestartQuestion(run, kStandardRebootText, std::wstring(c.name, c.name + strlen(c.name)) + L"-restart",
                                      boxes);
            EXPECT_EQ(c.exitCode, WaitForExitCountingBoxes(run, boxes));
            EXPECT_EQ(INSTALLSTATE_DEFAULT, MsiQueryProductStateW(prompts::kProductCode));
        } else {
            EXPECT_EQ(c.exitCode, FinishAt(run, L"Interrupted", L"files-in-use-userexit", boxes));
            EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(prompts::kProductCode));
        }
        EXPECT_EQ(c.restartQuestion ? 1u : 0u, boxes.size());
        EXPECT_EQ(c.answers, ReadText(options_.answerFile));
        ExpectNothingLeft(run);
    }

    static void ExpectNothingLeft(const NativeDialogsRun& run) {
        EXPECT_TRUE(run.VisibleWindows().empty()) << N(run.Dump());
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return run.ProcessTree().empty(); }, 10000))
            << run.ProcessTree().size() << " process(es) of the run still live";
    }

    ScratchFolder folder_;
    std::wstring setup_;
    prompts::PromptsOptions options_;
};

const FilesInUseCase kFilesInUseCases[] = {
    {"IgnoreGoesOnAndAsksToRestart", false, {L"&Ignore"}, "5;", ERROR_SUCCESS_REBOOT_REQUIRED, L"", true},
    {"RetryAsksAgainAndExitCancels", false, {L"&Retry", L"E&xit"}, "4;2;", ERROR_INSTALL_USEREXIT, L"", false},
    {"IgnoreWithReallySuppressAsksNothing", false, {L"&Ignore"}, "5;", ERROR_SUCCESS_REBOOT_REQUIRED,
     L"REBOOT=ReallySuppress", false},
    {"RestartManagerOkClosesTheApplications", true, {L"&OK"}, "1;", 0, L"", false},
    {"RestartManagerReturnIgnoresAndAsksToRestart", true, {L"&Leave open"}, "5;", ERROR_SUCCESS_REBOOT_REQUIRED, L"",
     true},
};

class InstallerPromptsFilesInUseTest : public InstallerPromptsTest,
                                       public ::testing::WithParamInterface<FilesInUseCase> {};

}  // namespace

// The action finds its file held open by the test: the program shows the
// package's files-in-use dialog over ProgressDlg with the holders in
// FileInUseProcess, and the button pressed is the action's answer.
TEST_P(InstallerPromptsFilesInUseTest, DialogAnswersTheAction) { WalkFilesInUse(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Answers, InstallerPromptsFilesInUseTest, ::testing::ValuesIn(kFilesInUseCases),
                         [](const ::testing::TestParamInfo<FilesInUseCase>& info) { return info.param.name; });

// When the end dialog names Finish as its Cancel control (as packages
// usually do), a files-in-use dialog earlier in the run leaves that Finish
// enabled.
TEST_F(InstallerPromptsTest, FinishThatIsCancelStaysEnabledAfterFilesInUse) {
    options_.finishIsCancel = true;
    WalkFilesInUse(kFilesInUseCases[0]);
}

// The installer's "show the Cancel button" message (common data 2, 1) leaves
// ProgressDlg's Cancel enabled.
TEST_F(InstallerPromptsTest, CancelShownByTheInstallerStaysEnabled) {
    const std::wstring suffix = std::to_wstring(GetCurrentProcessId());
    options_.waitingEvent = L"TwPromptsShownWaiting" + suffix;
    options_.releaseEvent = L"TwPromptsShownRelease" + suffix;
    options_.showCancel = true;
    ScopedHandle waiting(CreateEventW(nullptr, TRUE, FALSE, options_.waitingEvent.c_str()));
    ScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, options_.releaseEvent.c_str()));
    ASSERT_TRUE(waiting && release);
    NativeDialogsRun run(setup_, Args());
    ASSERT_TRUE(run.Started());
    HWND progress = WaitForProgress(run);
    ASSERT_NE(nullptr, progress) << N(run.Dump());
    ASSERT_TRUE(UiDriver::WaitUntil([&] { return WaitForSingleObject(waiting.Get(), 0) == WAIT_OBJECT_0; },
                                    kRunLimit))
        << N(run.Dump());
    Sleep(300);  // the posted request is served
    HWND cancel = ChildWindow(progress, L"Button", L"Cancel");
    EXPECT_TRUE(cancel && IsWindowEnabled(cancel)) << N(WindowTree::ToText(WindowTree::Capture(progress)));
    SetEvent(release.Get());
    std::set<HWND> boxes;
    EXPECT_EQ(0u, FinishAt(run, L"Completed", L"cancel-shown-exitdialog", boxes));
    ExpectNothingLeft(run);
}

// An error that a dialog button's DoAction raises in the UI process shows a
// box owned by that dialog with the package's ErrorMsgTitle; ErrorDlg's "Y"
// row runs after it. An error of the execute process while ProgressDlg shows
// gets its box too.
TEST_F(InstallerPromptsTest, ErrorsFromAButtonAndTheExecuteProcessShowBoxes) {
    options_.errorFromButton = true;
    options_.errorFromExecute = true;
    NativeDialogsRun run(setup_, Args());
    ASSERT_TRUE(run.Started());
    HWND start = UiDriver::WaitForWindow(
        [&]() -> HWND {
            HWND host = DialogWithChild(run, L"Prompts");
            return host && ChildWindow(host, L"Button", L"&Error") ? host : nullptr;
        },
        kFirstWindowLimit);
    ASSERT_NE(nullptr, start) << N(run.Dump());
    ClickWhenIdle(run, start, ChildWindow(start, L"Button", L"&Error"));

    HWND box = WaitForBox(run, L"Prompts test error from");
    ASSERT_NE(nullptr, box) << N(run.Dump());
    Sleep(300);  // painted
    UiDriver::SaveShot(box, Shot(L"error-from-button"));
    WindowInfo info = WindowTree::Describe(box);
    EXPECT_EQ(L"Prompts test error from the dialog button", MessageBoxText(box));
    EXPECT_EQ(prompts::kErrorTitle, info.text);
    EXPECT_EQ(start, info.owner) << N(run.Dump());
    EXPECT_EQ((std::set<int>{IDOK}), ButtonIds(box));
    Click(box, GetDlgItem(box, IDOK));
    ASSERT_TRUE(UiDriver::WaitForGone(box, kStepLimit)) << N(run.Dump());

    // The dialog comes back after its post action; Next goes on.
    HWND again = UiDriver::WaitForWindow(
        [&]() -> HWND {
            HWND host = DialogWithChild(run, L"Prompts");
            HWND next = host ? ChildWindow(host, L"Button", L"&Next >") : nullptr;
            return next && IsWindowEnabled(host) ? host : nullptr;
        },
        kStepLimit);
    ASSERT_NE(nullptr, again) << N(run.Dump());
    ClickWhenIdle(run, again, ChildWindow(again, L"Button", L"&Next >"));

    box = WaitForBox(run, L"from the execute sequence", kRunLimit);
    ASSERT_NE(nullptr, box) << N(run.Dump());
    Sleep(300);
    UiDriver::SaveShot(box, Shot(L"error-from-execute"));
    info = WindowTree::Describe(box);
    EXPECT_EQ(L"Prompts test error from the execute sequence", MessageBoxText(box));
    EXPECT_EQ(prompts::kErrorTitle, info.text);
    // ProgressDlg is modeless (no dialog of the step is on the stack): the
    // box goes to the host that shows it.
    HWND progress = DialogWithChild(run, L"Installing Prompts Product");
    EXPECT_NE(nullptr, progress) << "ProgressDlg shows under the box\n" << N(run.Dump());
    EXPECT_EQ(progress, info.owner) << N(run.Dump());
    Click(box, GetDlgItem(box, IDOK));
    ASSERT_TRUE(UiDriver::WaitForGone(box, kStepLimit)) << N(run.Dump());

    HWND end = WaitForDialogWithChild(run, L"Completed", kRunLimit);
    ASSERT_NE(nullptr, end) << N(run.Dump());
    EXPECT_NE(nullptr, ChildWindow(end, L"Static", L"Error seen: Yes"))
        << N(WindowTree::ToText(WindowTree::Capture(end)));
    std::set<HWND> boxes;
    EXPECT_EQ(0u, FinishAt(run, L"Completed", L"error-exitdialog", boxes));
    EXPECT_TRUE(boxes.empty());
    ExpectNothingLeft(run);
}

// One restart run: the command line, the Error 1703 row, the box expected.
struct RebootCase {
    const char* name;
    const wchar_t* commandLine;
    bool rebootText;
    const wchar_t* expectedText;  // null: no box
};

const RebootCase kRebootCases[] = {
    {"ForceAsksWithTheErrorTableText", L"REBOOT=Force", true, prompts::kRebootText1703Shown},
    {"ForceAsksWithTheStandardText", L"REBOOT=Force", false, kStandardRebootText},
    {"QuietRunAsksNothing", L"REBOOT=Force /qn", true, nullptr},
};

class InstallerPromptsRebootTest : public InstallerPromptsTest, public ::testing::WithParamInterface<RebootCase> {};

// REBOOT=Force: exactly one restart question at the end; No ends the run.
TEST_P(InstallerPromptsRebootTest, RestartQuestion) {
    const RebootCase& c = GetParam();
    options_.rebootText = c.rebootText;
    NativeDialogsRun run(setup_, Args(c.commandLine));
    ASSERT_TRUE(run.Started());
    std::set<HWND> boxes;
    DWORD code = 0xFFFFFFFF;
    if (c.expectedText) {
        HWND end = WaitForDialogWithChild(run, L"Completed", kFirstWindowLimit + kRunLimit);
        ASSERT_NE(nullptr, end) << N(run.Dump());
        ClickWhenIdle(run, end, ChildWindow(end, L"Button", L"&Finish"));
        ExpectRestartQuestion(run, c.expectedText, std::wstring(c.name, c.name + strlen(c.name)), boxes);
        code = WaitForExitCountingBoxes(run, boxes);
        EXPECT_EQ(1u, boxes.size());
    } else {
        code = WaitForExitCountingBoxes(run, boxes);
        EXPECT_TRUE(boxes.empty());
    }
    // A declined restart leaves it to do: 3010, as msiexec.exe ends. The quiet
    // run is msiexec.exe's own (Wine's ends REBOOT=Force with 0).
    EXPECT_EQ(c.expectedText ? static_cast<DWORD>(ERROR_SUCCESS_REBOOT_REQUIRED) : 0u, code);
    EXPECT_EQ(INSTALLSTATE_DEFAULT, MsiQueryProductStateW(prompts::kProductCode));
    ExpectNothingLeft(run);
}

INSTANTIATE_TEST_SUITE_P(Runs, InstallerPromptsRebootTest, ::testing::ValuesIn(kRebootCases),
                         [](const ::testing::TestParamInfo<RebootCase>& info) { return info.param.name; });

// Cancel while an action of the execute process runs: CancelDlg's Yes makes
// the next action's ACTIONSTART answer IDCANCEL, the run ends with 1602, and
// the temporary files that TW_ExtractTempFiles listed are rolled back.
TEST_F(InstallerPromptsTest, CancelDuringProgressStopsTheRunAndRollsBackTempFiles) {
    const std::wstring suffix = std::to_wstring(GetCurrentProcessId());
    options_.waitingEvent = L"TwPromptsWaiting" + suffix;
    options_.releaseEvent = L"TwPromptsRelease" + suffix;
    ScopedHandle waiting(CreateEventW(nullptr, TRUE, FALSE, options_.waitingEvent.c_str()));
    ScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, options_.releaseEvent.c_str()));
    ASSERT_TRUE(waiting && release);
    const std::wstring root = folder_.File(L"TempRoot");
    ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    options_.tempRoot = root;
    const std::wstring files[] = {root + L"\\TwTemp\\first.txt", root + L"\\TwTemp\\sub\\second.txt",
                                  root + L"\\TwTemp\\sub\\third.txt"};

    NativeDialogsRun run(setup_, Args());
    ASSERT_TRUE(run.Started());
    HWND progress = WaitForProgress(run);
    ASSERT_NE(nullptr, progress) << N(run.Dump());
    ASSERT_TRUE(UiDriver::WaitUntil([&] { return WaitForSingleObject(waiting.Get(), 0) == WAIT_OBJECT_0; },
                                    kRunLimit))
        << "the waiting action did not start\n" << N(run.Dump());
    for (const std::wstring& file : files)
        EXPECT_TRUE(PathExists(file)) << N(file) << " was not extracted";
    UiDriver::SaveShot(progress, Shot(L"cancel-progressdlg"));

    ClickWhenIdle(run, progress, ChildWindow(progress, L"Button", L"Cancel"));
    HWND question = WaitForDialogWithChild(run, L"&Yes");
    ASSERT_NE(nullptr, question) << N(run.Dump());
    Sleep(300);
    UiDriver::SaveShot(question, Shot(L"cancel-canceldlg"));
    EXPECT_EQ(progress, WindowTree::Describe(question).owner);
    // Alt+Y: the mnemonic of "&Yes".
    EXPECT_TRUE(UiDriver::Activate(question));
    EXPECT_TRUE(UiDriver::AltLetter(L'Y'));
    EXPECT_TRUE(UiDriver::WaitForGone(question, kStepLimit)) << N(run.Dump());
    SetEvent(release.Get());

    std::set<HWND> boxes;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), FinishAt(run, L"Interrupted", L"cancel-userexit", boxes));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(prompts::kProductCode));
    for (const std::wstring& file : files)
        EXPECT_FALSE(PathExists(file)) << N(file) << " was not rolled back";
    EXPECT_FALSE(PathExists(root + L"\\TwTemp")) << "the emptied folders stay";
    EXPECT_TRUE(PathExists(root)) << "the boundary folder was removed";
    ExpectNothingLeft(run);
}
