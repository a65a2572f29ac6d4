// Whole in-process runs at full UI through the real bridge, host dialog and
// controls: the session walks the UI sequence, WelcomeDlg shows in the host
// window, and the test clicks its buttons (BM_CLICK from this thread) until
// the run ends; in both thread modes (the session's lent thread, or the
// bridge's own with "/uithread").
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Holders.h"
#include "stubs/setup/ExternalUiManager.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include "tests/stubs/setup/nativeui/NativeUiTestRig.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"

namespace {

// Milliseconds, like kRunLimit. This one bounds a single click step: waiting for CancelDlg, or for
// a button to become clickable.
constexpr DWORD kStepLimit = 20000;
// Applied twice per case, first to the wait for the host window and then to the wait for the run's
// thread to end.
constexpr DWORD kRunLimit = 90000;
// What the Dialog rows' "[ProductName] Setup" becomes with the ProductName set below. Both dialogs
// carry it, so only the owner tells CancelDlg from the host.
const wchar_t kTitle[] = L"Probe Product Setup";

// A package without files whose UI sequence shows WelcomeDlg: Next ends it
// (EndDialog Return), Cancel spawns CancelDlg, whose No returns to it and
// whose Yes ends the run (EndDialog Exit).
bool BuildRunPackage(const std::wstring& path) {
    TestPackageBuilder p(path);
    // A typed null for the root directory's empty Directory_Parent, so the row's list holds a wide
    // string pointer there.
    const wchar_t* const none = nullptr;
    // The chain stops at the first statement that fails, and ok carries that failure past all the
    // inserts below.
    bool ok =
        p.Execute(L"CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR NOT NULL LOCALIZABLE PRIMARY KEY `Property`)") &&
        p.Execute(L"CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), `DefaultDir` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Directory`)") &&
        p.Execute(L"CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` CHAR(64) LOCALIZABLE, `Description` CHAR(255) LOCALIZABLE, `Display` SHORT, `Level` SHORT NOT NULL, `Directory_` CHAR(72), `Attributes` SHORT NOT NULL PRIMARY KEY `Feature`)") &&
        p.Execute(L"CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `ComponentId` CHAR(38), `Directory_` CHAR(72) NOT NULL, `Attributes` SHORT NOT NULL, `Condition` CHAR(255), `KeyPath` CHAR(72) PRIMARY KEY `Component`)") &&
        p.Execute(L"CREATE TABLE `FeatureComponents` (`Feature_` CHAR(38) NOT NULL, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Feature_`, `Component_`)") &&
        p.Execute(L"CREATE TABLE `InstallExecuteSequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)") &&
        p.Execute(L"CREATE TABLE `InstallUISequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)") &&
        p.Execute(L"CREATE TABLE `Error` (`Error` SHORT NOT NULL, `Message` CHAR(0) LOCALIZABLE PRIMARY KEY `Error`)") &&
        p.Execute(L"CREATE TABLE `Dialog` (`Dialog` CHAR(72) NOT NULL, `HCentering` SHORT NOT NULL, `VCentering` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Title` CHAR(128) LOCALIZABLE, `Control_First` CHAR(50) NOT NULL, `Control_Default` CHAR(50), `Control_Cancel` CHAR(50) PRIMARY KEY `Dialog`)") &&
        p.Execute(L"CREATE TABLE `Control` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, `Type` CHAR(20) NOT NULL, `X` SHORT NOT NULL, `Y` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Property` CHAR(72), `Text` LONGCHAR LOCALIZABLE, `Control_Next` CHAR(50), `Help` CHAR(50) LOCALIZABLE PRIMARY KEY `Dialog_`, `Control`)") &&
        p.Execute(L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)");
    const std::pair<const wchar_t*, const wchar_t*> properties[] = {
        {L"ProductCode", L"{2C4D6E81-9A0B-4C2D-8E3F-4A5B6C7D8E9F}"},
        {L"ProductName", L"Probe Product"},
        {L"ProductVersion", L"1.0.0"},
        {L"Manufacturer", L"Tw Tests"},
        {L"ProductLanguage", L"1033"},
        {L"TW_LSTMSI", L"1"},
    };
    for (const auto& property : properties)
        ok = ok && p.Insert(L"Property", {L"Property", L"Value"}, {property.first, property.second});
    // The title is stored unformatted; the test finds its windows only if the UI resolves
    // [ProductName] in it.
    const auto dialog = [&p](const wchar_t* name, int width, int height, const wchar_t* first,
                             const wchar_t* defaultControl, const wchar_t* cancel) {
        return p.Insert(L"Dialog", {L"Dialog", L"HCentering", L"VCentering", L"Width", L"Height", L"Attributes",
                                    L"Title", L"Control_First", L"Control_Default", L"Control_Cancel"},
                        {name, 50, 50, width, height, 3, L"[ProductName] Setup", first, defaultControl, cancel});
    };
    // The next names must close a ring within each dialog: Title, Next, Cancel and back to Title
    // in WelcomeDlg; Text, Yes, No and back to Text in CancelDlg.
    const auto control = [&p](const wchar_t* dialogName, const wchar_t* name, const wchar_t* type, int x, int y,
                              int width, int height, const wchar_t* text, const wchar_t* next) {
        return p.Insert(L"Control", {L"Dialog_", L"Control", L"Type", L"X", L"Y", L"Width", L"Height", L"Attributes",
                                     L"Text", L"Control_Next"},
                        {dialogName, name, type, x, y, width, height, 3, text, next});
    };
    // The condition "1" always holds, and one ordering value is enough because each button here
    // has a single event.
    const auto event = [&p](const wchar_t* dialogName, const wchar_t* name, const wchar_t* eventName,
                            const wchar_t* argument) {
        return p.Insert(L"ControlEvent", {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                        {dialogName, name, eventName, argument, L"1", 1});
    };
    // Rows go in only after every table exists. WelcomeDlg is the sole action in the UI sequence,
    // and the execute sequence stays empty. Finish comes last, once the rows and the summary are
    // in.
    return ok &&
           p.Insert(L"Directory", {L"Directory", L"Directory_Parent", L"DefaultDir"}, {L"TARGETDIR", none, L"SourceDir"}) &&
           p.Insert(L"Feature", {L"Feature", L"Title", L"Display", L"Level", L"Directory_", L"Attributes"},
                    {L"Main", L"Main", 1, 1, L"TARGETDIR", 0}) &&
           p.Insert(L"Component", {L"Component", L"ComponentId", L"Directory_", L"Attributes"},
                    {L"MainComp", L"{3D5E7F92-0B1C-4D3E-9F40-5B6C7D8E9FA0}", L"TARGETDIR", 0}) &&
           p.Insert(L"FeatureComponents", {L"Feature_", L"Component_"}, {L"Main", L"MainComp"}) &&
           p.Insert(L"InstallUISequence", {L"Action", L"Sequence"}, {L"WelcomeDlg", 100}) &&
           dialog(L"WelcomeDlg", 370, 270, L"Next", L"Next", L"Cancel") &&
           control(L"WelcomeDlg", L"Title", L"Text", 20, 20, 330, 40, L"Welcome", L"Next") &&
           control(L"WelcomeDlg", L"Next", L"PushButton", 236, 243, 56, 17, L"&Next", L"Cancel") &&
           control(L"WelcomeDlg", L"Cancel", L"PushButton", 304, 243, 56, 17, L"Cancel", L"Title") &&
           event(L"WelcomeDlg", L"Next", L"EndDialog", L"Return") &&
           event(L"WelcomeDlg", L"Cancel", L"SpawnDialog", L"CancelDlg") &&
           dialog(L"CancelDlg", 260, 85, L"No", L"No", L"No") &&
           control(L"CancelDlg", L"Text", L"Text", 10, 10, 240, 30, L"Cancel the installation?", L"Yes") &&
           control(L"CancelDlg", L"Yes", L"PushButton", 72, 57, 56, 17, L"&Yes", L"No") &&
           control(L"CancelDlg", L"No", L"PushButton", 132, 57, 56, 17, L"&No", L"Text") &&
           event(L"CancelDlg", L"No", L"EndDialog", L"Return") && event(L"CancelDlg", L"Yes", L"EndDialog", L"Exit") &&
           p.SetSummary(L"Intel;1033", L"{8D2E4F61-3B7A-4C10-9E21-5F6A7B8C9D0E}", 200, 2) && p.Finish();
}

// Passed through EnumWindows both ways: the first four fields are the filter, found is the result.
// A null text matches any title, and owner counts only when anyOwner is false.
struct FoundWindow {
    const wchar_t* className;
    const wchar_t* text;
    HWND owner;
    bool anyOwner;
    HWND found;
};

// Returning FALSE ends the enumeration, so the first match is the one kept. EnumWindows then
// returns FALSE too, which is why the caller looks at found and not at that result.
BOOL CALLBACK MatchWindow(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<FoundWindow*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    wchar_t text[256] = {};
    GetClassNameW(window, name, 64);
    // For a window of this process the text is fetched by a message to the thread that owns it, so
    // that thread has to be handling messages.
    GetWindowTextW(window, text, 256);
    // The process check keeps out a window with the same title from another test process running
    // at the same time.
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && std::wstring(name) == search->className &&
        (!search->text || std::wstring(text) == search->text) &&
        (search->anyOwner || GetWindow(window, GW_OWNER) == search->owner)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of this process of that class and text
// (owned by owner unless anyOwner), within timeout ms; null otherwise.
HWND WaitForTopLevel(const wchar_t* text, HWND owner, bool anyOwner, DWORD timeout) {
    const ULONGLONG end = GetTickCount64() + timeout;
    for (;;) {
        // #32770 is the window class the system gives to dialog boxes.
        FoundWindow search = {L"#32770", text, owner, anyOwner, nullptr};
        EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
        // The deadline is checked after the search, so a timeout of 0 still looks once. The test
        // relies on that to check that no dialog is left.
        if (search.found || GetTickCount64() >= end)
            return search.found;
        Sleep(50);  // this thread owns no window
    }
}

// The child BUTTON with that text.
HWND FindButton(HWND dialog, const wchar_t* text) {
    // Looks at direct children only, and the text must include the ampersand: "&Next" matches,
    // "Next" does not. The dialog must not be null, or the search would run over the desktop's
    // children.
    return FindWindowExW(dialog, nullptr, L"Button", text);
}

// Clicks the button once it is there and enabled (the host's build runs on
// the UI thread).
bool ClickWhenReady(HWND dialog, const wchar_t* text) {
    const ULONGLONG end = GetTickCount64() + kStepLimit;
    for (;;) {
        HWND button = FindButton(dialog, text);
        if (button && IsWindowEnabled(button) && IsWindowVisible(button)) {
            // SendMessageW returns once the window's thread has handled the click. That handling
            // must not wait for CancelDlg to close, because the click that closes it comes from
            // this same thread.
            SendMessageW(button, BM_CLICK, 0, 0);
            // True means the click was delivered; whether it had the right effect shows in the
            // next step or in the exit code.
            return true;
        }
        if (GetTickCount64() >= end)
            return false;
        Sleep(50);
    }
}

// Answers OK at once and shows nothing, since a real message box would hold the run until somebody
// closed it.
int WINAPI RecordBox(HWND, LPCWSTR, LPCWSTR, UINT) { return IDOK; }

// Shared by the test thread and the run's thread without a lock: the test reads result only after
// the wait for the thread has succeeded.
struct RunState {
    std::deque<std::wstring> args;
    std::unique_ptr<ExternalUiManager> manager;
    // A value no case expects, so a run that never stores its result can't pass for a success.
    int32_t result = -12345;
};

// The run's own thread, which leaves the test thread free to click. Its exit code is always 0; the
// run's outcome travels in RunState.
DWORD WINAPI ExecuteRun(void* argument) {
    auto* run = static_cast<RunState*>(argument);
    run->manager->Init(nullptr, run->args);
    run->result = run->manager->Execute();
    return 0;
}

// One scripted run: the buttons to press in order, and the result Execute must then give.
struct Clicks {
    const char* name;
    std::vector<std::pair<bool, const wchar_t*>> steps;  // (on CancelDlg, button text)
    int32_t exitCode;
};

// The parameter picks the thread mode; true adds "/uithread" to the arguments.
class NativeUiRun : public testing::TestWithParam<bool> {};

TEST_P(NativeUiRun, TheFirstDialogShowsAndTheClicksEndTheRun) {
    const bool uiThread = GetParam();
    SCOPED_TRACE(uiThread ? "/uithread" : "lent thread");
    ASSERT_NE(0u, GdiplusSession::Instance());
    ControlFactory::ForgetVisualStyleSwitch();
    // Starts from the real seams and replaces the message box alone, so everything else in the run
    // stays real. The scoped object covers all the cases.
    InstallerUiSeams seams = RealInstallerUiSeams();
    seams.messageBox = &RecordBox;
    ScopedInstallerUiSeams boxes(seams);
    ScratchFolder folder;
    const std::wstring package = folder.File(L"run.msi");
    ASSERT_TRUE(BuildRunPackage(package));

    // No only closes CancelDlg, so the second case needs a further Next to end with 0. Yes ends
    // the run as a user cancel, which Windows Installer reports as 1602.
    const Clicks cases[] = {
        {"Next", {{false, L"&Next"}}, 0},
        {"Cancel, No, Next", {{false, L"Cancel"}, {true, L"&No"}, {false, L"&Next"}}, 0},
        {"Cancel, Yes", {{false, L"Cancel"}, {true, L"&Yes"}}, 1602},
    };
    for (const Clicks& c : cases) {
        SCOPED_TRACE(c.name);
        // Left alive (leaked) when the run hangs: its threads still use it.
        auto run = std::make_unique<RunState>();
        run->args = {L"/i", package};
        if (uiThread)
            run->args.push_back(L"/uithread");
        // Built after the arguments are complete, because it takes them here and ExecuteRun passes
        // them again to Init.
        run->manager = std::make_unique<ExternalUiManager>(run->args);
        // The thread gets a bare pointer, and closing the handle doesn't stop it. So run must not
        // be destroyed before the wait below has succeeded.
        ScopedHandle thread(CreateThread(nullptr, 0, &ExecuteRun, run.get(), 0, nullptr));
        ASSERT_TRUE(thread);

        HWND host = WaitForTopLevel(kTitle, nullptr, true, kRunLimit);
        // An EXPECT and not an ASSERT: leaving the test here would destroy run while its thread
        // still uses it.
        EXPECT_TRUE(host) << "no \"Probe Product Setup\" window";
        if (host) {
            // Only the first case takes this picture, under a different name in each thread mode
            // so that both are kept.
            if (&c == &cases[0])
                nativeui_test::SnapOtherThreadWindow(host, uiThread ? L"nativeui_run_welcome_uithread"
                                                                    : L"nativeui_run_welcome");
            for (const auto& step : c.steps) {
                HWND target = host;
                if (step.first) {
                    // Searching by owner is what finds CancelDlg here, as the host has the same
                    // class and title.
                    target = WaitForTopLevel(kTitle, host, false, kStepLimit);
                    EXPECT_TRUE(target) << "no CancelDlg owned by the host";
                    // Gives up the remaining clicks but still goes on to the wait for the thread.
                    if (!target)
                        break;
                    if (&c == &cases[2])
                        nativeui_test::SnapOtherThreadWindow(target, L"nativeui_run_canceldlg");
                }
                // The message shows the first two characters of the button text, "&N" for "&Next"
                // or "Ca" for "Cancel".
                EXPECT_TRUE(ClickWhenReady(target, step.second)) << std::string(step.second, step.second + 2);
            }
        }
        // On a timeout FAIL also leaves the test, so the remaining cases don't start beside a run
        // that is still going.
        if (WaitForSingleObject(thread.Get(), kRunLimit) != WAIT_OBJECT_0) {
            run.release();
            FAIL() << "the run hangs";
        }
        EXPECT_EQ(c.exitCode, run->result);
        EXPECT_FALSE(host && IsWindow(host)) << "the host window outlived the run";
        // A single look with any owner, so it catches a leftover CancelDlg as well as a leftover
        // host.
        EXPECT_FALSE(WaitForTopLevel(kTitle, nullptr, true, 0)) << "a dialog window outlived the run";
        // Checked after each case, so that a publisher thread left over is blamed on the run that
        // started it.
        EXPECT_EQ(0u, EventPublisher::GetRunningThreadCount());
    }
}

// Two modes of three cases each, which makes six runs.
INSTANTIATE_TEST_SUITE_P(NativeUiRun, NativeUiRun, testing::Values(false, true));

}  // namespace
