// The folder pickers shown for real (under Xvfb in the test run): each runs on
// a picker thread of its own with an apartment, and the test thread finds its
// window, reads what it shows and presses its buttons with messages.
#include "stubs/setup/nativeui/FolderBrowser.h"
#include "stubs/setup/nativeui/FolderOnlyDialog.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "platform/core/PathUtil.h"
#include "platform/ui/GdiScopes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/WindowTree.h"
#include "tests/support/WineCheck.h"

namespace {

const wchar_t kName[] = L"TwPredefOpen";

std::string Narrow(const std::wstring& text) { return WindowTree::Narrow(text); }

// Serves this thread's messages until done() holds; done() at the end.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= timeoutMs) return done();
        PumpMessagesFor(15);
    }
    return true;
}

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    if (window) GetWindowTextW(window, text, 512);
    return text;
}

// A picker call on a thread of its own (STA, as the UI thread). Ends any
// dialog still open on that thread when the test leaves early.
class PickerRun {
public:
    explicit PickerRun(std::function<std::wstring()> call)
        : thread_([this, call] {
              ScopedComInit com(COINIT_APARTMENTTHREADED);
              threadId_ = GetCurrentThreadId();
              answer_ = call();
              done_ = true;
          }) {}
    ~PickerRun() {
        while (!done_) {
            CancelOpenDialogs();
            WaitUntil([this] { return done_.load(); }, 500);
        }
        thread_.join();
    }

    // The picker thread's visible top-level dialog, waited for up to timeoutMs.
    HWND WaitForDialog(DWORD timeoutMs = 10000) {
        HWND dialog = nullptr;
        WaitUntil([&] { return (dialog = VisibleDialog()) != nullptr; }, timeoutMs);
        return dialog;
    }
    // Waits for the call to return; its answer ("<still open>" at the time-out).
    std::wstring Answer(DWORD timeoutMs = 10000) {
        if (!WaitUntil([this] { return done_.load(); }, timeoutMs)) return L"<still open>";
        return answer_;
    }
    bool Done() const { return done_; }

private:
    HWND VisibleDialog() const {
        HWND found = nullptr;
        if (threadId_) EnumThreadWindows(threadId_, &FindVisibleDialog, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    static BOOL CALLBACK FindVisibleDialog(HWND window, LPARAM data) {
        wchar_t className[32] = {};
        GetClassNameW(window, className, 32);
        if (!IsWindowVisible(window) || std::wstring(className) != L"#32770") return TRUE;
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
    }
    void CancelOpenDialogs() {
        if (HWND dialog = VisibleDialog()) PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

    std::atomic<DWORD> threadId_{0};
    std::atomic<bool> done_{false};
    std::wstring answer_;
    std::thread thread_;
};

// Presses a dialog button as a click does (the dialog gets WM_COMMAND with
// BN_CLICKED from the button).
void Press(HWND dialog, int id) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// <build folder>\ui-shots\pickers\<name>.png of the dialog as the screen
// shows it once its thread has painted everything (the picker thread paints
// when it gets to it). The path, empty when it was not written.
std::wstring Shoot(HWND dialog, const wchar_t* name) {
    const std::wstring screenshot = ScreenshotPath(name);
    const std::wstring root = screenshot.substr(0, screenshot.rfind(L"\\screenshots\\")) + L"\\ui-shots";
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"\\pickers").c_str(), nullptr);
    const std::wstring path = root + L"\\pickers\\" + name + L".png";
    WaitUntil([] { return false; }, 300);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return SaveWholeWindowPng(dialog, path) ? path : std::wstring();
}

std::wstring FolderOf(HWND dialog) {
    wchar_t folder[MAX_PATH] = {};
    SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    return PathUtil::Normalize(folder);
}

// A visible child button of dialog with exactly this text.
struct ButtonSearch {
    const std::wstring* text;
    HWND found;
};

BOOL CALLBACK MatchButton(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<ButtonSearch*>(data);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (_wcsicmp(className, L"Button") != 0 || !IsWindowVisible(window) || TextOf(window) != *search->text)
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindButton(HWND dialog, const std::wstring& text) {
    ButtonSearch search{&text, nullptr};
    EnumChildWindows(dialog, &MatchButton, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// "<scratch>\Program Files" with one sub-folder, standing in for a system
// folder the test must not change.
class FolderBrowserTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        programFiles_ = scratch_.File(L"Program Files");
        ASSERT_TRUE(CreateDirectoryW(programFiles_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((programFiles_ + L"\\Existing").c_str(), nullptr));
    }

    ScratchFolder scratch_;
    std::wstring programFiles_;
};

}  // namespace

TEST_F(FolderBrowserTest, OtherNamesAnswerEmptyWithoutShowingAnything) {
    const wchar_t* names[] = {L"", L"twpredefopen", L"TwPredefOpen ", L"TwPredefOpe", L"BrowseDlg"};
    for (const wchar_t* name : names) {
        for (bool legacy : {false, true}) {
            PickerRun run([&] {
                return legacy ? FolderBrowser::BrowseLegacy(name, programFiles_, nullptr, L"T", L"O", L"N", L"C")
                              : FolderBrowser::Browse(name, programFiles_, nullptr, L"T", L"O", L"N", L"C", false);
            });
            EXPECT_EQ(L"", run.Answer(3000)) << Narrow(name) << " legacy " << legacy;
            EXPECT_EQ(nullptr, run.WaitForDialog(0)) << Narrow(name);
        }
    }
}

TEST_F(FolderBrowserTest, StartingFolderIsTheLongestExistingPartAndTheRestIsPending) {
    struct Case {
        std::wstring path;
        std::wstring start;
        std::wstring pending;
    } cases[] = {
        {programFiles_ + L"\\Product", programFiles_, L"Product"},
        {programFiles_ + L"\\Company\\Product\\", programFiles_, L"Company\\Product"},
        {L"\\\\?\\" + programFiles_ + L"\\Product", programFiles_, L"Product"},
        {programFiles_ + L"\\Existing", programFiles_ + L"\\Existing", L""},
        {L"C:\\", L"C:\\", L""},
        {L"C:\\TwSurelyMissing\\Product", L"C:\\", L"TwSurelyMissing\\Product"},
    };
    for (const Case& c : cases) {
        std::wstring pending = L"stale";
        EXPECT_EQ(c.start, FolderBrowser::StartingFolder(c.path, pending)) << Narrow(c.path);
        EXPECT_EQ(c.pending, pending) << Narrow(c.path);
    }
}

TEST_F(FolderBrowserTest, DoubledNameFallsBackToTheExistingParent) {
    const std::wstring apps = scratch_.File(L"Apps");
    ASSERT_TRUE(CreateDirectoryW(apps.c_str(), nullptr));
    const std::wstring tools = scratch_.File(L"Tools");
    ASSERT_TRUE(CreateDirectoryW(tools.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((tools + L"\\Tools").c_str(), nullptr));
    // A parent past the folder-path limit comes back in its long-path form.
    std::wstring deep = scratch_.Path();
    for (const std::wstring& part : {std::wstring(120, L'a'), std::wstring(120, L'b'), std::wstring(L"Deep")}) {
        deep += L"\\" + part;
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
    }
    ASSERT_GE(deep.size(), 248u);
    struct Case {
        std::wstring answer;
        std::wstring expected;
    } cases[] = {
        {apps + L"\\Apps", apps},                                      // the dialog's doubled answer
        {apps + L"\\apps", apps},                                      // typed in another case
        {tools + L"\\Tools", tools + L"\\Tools"},                      // the doubled folder exists: kept
        {apps + L"\\Other", apps + L"\\Other"},                        // a new folder the user wants
        {scratch_.File(L"Gone\\Gone"), scratch_.File(L"Gone\\Gone")},  // parent missing too
        {deep + L"\\Deep", L"\\\\?\\" + deep},
        {apps, apps},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, FolderBrowser::DropDoubledName(c.answer)) << Narrow(c.answer);
}

TEST_F(FolderBrowserTest, LegacyPickerOpensAtTheExistingPartAndAnswersTheOpenFolder) {
    struct Case {
        const char* what;
        std::wstring cancelLabel;
        std::wstring typed;  // put in the name box before pressing
        int pressed;
        std::wstring cancelShown;
        std::wstring answer;
        const wchar_t* shot;
    } cases[] = {
        {"ok as opened", L"Abort", L"", IDOK, L"Abort", programFiles_, L"legacy-open"},
        {"ok after typing", L"", L"Another Name", IDOK, L"", programFiles_, L"legacy-typed"},
        {"cancel", L"Abort", L"", IDCANCEL, L"Abort", L"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PickerRun run([&] {
            return FolderBrowser::BrowseLegacy(kName, programFiles_ + L"\\Product", nullptr, L"Location",
                                               L"Select Folder", L"Folder name:", c.cancelLabel);
        });
        HWND dialog = run.WaitForDialog();
        ASSERT_NE(nullptr, dialog) << WindowTree::DumpTopLevel(GetCurrentProcessId());

        // The pending name arrives with the first folder change.
        HWND nameBox = GetDlgItem(dialog, cmb13);
        WaitUntil([&] { return TextOf(nameBox) == L"Product"; }, 3000);
        EXPECT_EQ(L"Product", TextOf(nameBox));
        EXPECT_EQ(programFiles_, FolderOf(dialog));
        EXPECT_EQ(L"Location", TextOf(dialog));
        EXPECT_EQ(L"Select Folder", TextOf(GetDlgItem(dialog, IDOK)));
        EXPECT_EQ(L"Folder name:", TextOf(GetDlgItem(dialog, stc3)));
        if (c.cancelShown.empty()) {
            // The system's own text, whatever its language: not emptied.
            EXPECT_FALSE(TextOf(GetDlgItem(dialog, IDCANCEL)).empty());
        } else {
            EXPECT_EQ(c.cancelShown, TextOf(GetDlgItem(dialog, IDCANCEL)));
        }
        for (int hidden : {stc2, cmb1, edt1}) {
            HWND control = GetDlgItem(dialog, hidden);
            EXPECT_TRUE(!control || !IsWindowVisible(control)) << "control " << hidden << " shown";
        }

        if (!c.typed.empty()) {
            SetWindowTextW(nameBox, c.typed.c_str());
            EXPECT_EQ(c.typed, TextOf(nameBox));
        }
        if (c.shot) {
            EXPECT_FALSE(Shoot(dialog, c.shot).empty());
        }
        Press(dialog, c.pressed);
        EXPECT_EQ(c.answer, run.Answer());
    }
}

TEST_F(FolderBrowserTest, LegacyPickerNameBoxFollowsTheSelection) {
    PickerRun run([&] {
        return FolderBrowser::BrowseLegacy(kName, programFiles_ + L"\\Product", nullptr, L"", L"Select Folder",
                                           L"Folder name:", L"");
    });
    HWND dialog = run.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    HWND nameBox = GetDlgItem(dialog, cmb13);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(nameBox) == L"Product"; }, 3000));
    HWND view = GetDlgItem(dialog, lst2);
    if (!view) view = FindWindowExW(dialog, nullptr, L"SHELLDLL_DefView", nullptr);
    HWND list = view ? FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
    ASSERT_NE(nullptr, list) << WindowTree::ToText(WindowTree::Capture(dialog));
    ASSERT_EQ(1, SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));

    LVITEMW state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    EXPECT_TRUE(WaitUntil([&] { return TextOf(nameBox) == L"Existing"; }, 3000)) << Narrow(TextOf(nameBox));
    EXPECT_FALSE(Shoot(dialog, L"legacy-selected").empty());

    state.state = 0;
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    if (RunningUnderWine()) {
        // Known Wine difference: its shell view reports no selection change
        // when the selection is cleared, so the dialog sends no CDN_SELCHANGE.
    } else {
        EXPECT_TRUE(WaitUntil([&] { return TextOf(nameBox) == L"Product"; }, 3000))
            << Narrow(TextOf(nameBox));
    }

    // OK with a sub-folder selected still answers the open folder.
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    Press(dialog, IDOK);
    EXPECT_EQ(programFiles_, run.Answer());
}

TEST_F(FolderBrowserTest, ModernPickerShowsTheLabelsAndAnswersTheChosenFolder) {
    const std::wstring apps = scratch_.File(L"Apps");
    ASSERT_TRUE(CreateDirectoryW(apps.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((apps + L"\\Existing").c_str(), nullptr));
    enum Action { kCancel, kOk, kSelectFirstThenOk };
    struct Case {
        const char* what;
        std::wstring typed;  // put in the name box before pressing
        Action action;
        std::wstring answer;
        const wchar_t* shot;
    } cases[] = {
        {"cancel", L"", kCancel, L"", L"modern-open"},
        {"the folder's own name typed", L"Apps", kOk, apps, L"modern-typed"},
        {"a new name typed", L"New Folder", kOk, apps + L"\\New Folder", nullptr},
        {"a sub-folder selected", L"", kSelectFirstThenOk, apps + L"\\Existing", nullptr},
        {"ok in the open folder", L"", kOk, apps, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PickerRun run([&] {
            return FolderBrowser::Browse(kName, apps + L"\\Product", nullptr, L"Pick a place", L"Select Folder",
                                         L"Folder name:", L"Abort", false);
        });
        HWND dialog = run.WaitForDialog();
        ASSERT_NE(nullptr, dialog) << "answer " << Narrow(run.Answer(0));
        EXPECT_EQ(L"Pick a place", TextOf(dialog));
        HWND ok = nullptr;
        HWND cancel = nullptr;
        WaitUntil([&] {
            ok = FindButton(dialog, L"Select Folder");
            cancel = FindButton(dialog, L"Abort");
            return ok && cancel;
        }, 3000);
        ASSERT_NE(nullptr, ok) << WindowTree::ToText(WindowTree::Capture(dialog));
        ASSERT_NE(nullptr, cancel);
        HWND nameBox = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
        ASSERT_NE(nullptr, nameBox) << WindowTree::ToText(WindowTree::Capture(dialog));
        if (!c.typed.empty()) SetWindowTextW(nameBox, c.typed.c_str());
        if (c.action == kSelectFirstThenOk) {
            HWND view = FindWindowExW(FindWindowExW(dialog, nullptr, L"ExplorerBrowserControl", nullptr), nullptr,
                                      L"SHELLDLL_DefView", nullptr);
            HWND list = view ? FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
            ASSERT_NE(nullptr, list) << WindowTree::ToText(WindowTree::Capture(dialog));
            ASSERT_TRUE(WaitUntil([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; }, 3000));
            LVITEMW state = {};
            state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
        }
        if (c.shot) {
            EXPECT_FALSE(Shoot(dialog, c.shot).empty());
        }
        PostMessageW(c.action == kCancel ? cancel : ok, BM_CLICK, 0, 0);
        if (c.action == kOk && c.typed.empty() && RunningUnderWine()) {
            // Known Wine difference: its item dialog ignores OK in folder
            // mode while the name box is empty; Windows takes the open folder.
            EXPECT_EQ(L"<still open>", run.Answer(1500));
            continue;
        }
        EXPECT_EQ(c.answer, run.Answer()) << WindowTree::DumpTopLevel(GetCurrentProcessId());
    }
}

namespace {

// A dialog that answers CDM_GETFOLDERPATH as told and lets the picker's OK
// handling end it, as the open-file dialog would run it.
struct FolderPathAnswer {
    LRESULT answer;
    std::wstring written;  // what the dialog puts in the buffer (cut to its size)
    FolderOnlyDialog hook;
};

constexpr INT_PTR kMissedBySubclass = 999;

INT_PTR CALLBACK FakeOpenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* fake = reinterpret_cast<FolderPathAnswer*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        PostMessageW(dialog, WM_APP, 0, 0);
        return TRUE;
    case WM_APP:
        // OK pressed: the picker's subclass sees it before this procedure.
        fake->hook.SubclassWindow(dialog);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) EndDialog(dialog, kMissedBySubclass);
        return TRUE;
    case CDM_GETFOLDERPATH: {
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        const size_t size = static_cast<size_t>(wParam);
        const size_t count = std::min(fake->written.size(), size - 1);
        fake->written.copy(buffer, count);
        buffer[count] = L'\0';
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, fake->answer);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

TEST(FolderOnlyDialog, OkOfTheSubclassedDialogTakesTheOpenFolderOnlyWhenItFits) {
    const std::wstring longest(MAX_PATH - 1, L'x');
    struct Case {
        LRESULT answer;
        std::wstring written;
        INT_PTR ended;
        std::wstring result;
    } cases[] = {
        {10, L"C:\\Folder", IDOK, L"C:\\Folder"},
        {MAX_PATH, longest, IDOK, longest},
        {MAX_PATH + 1, longest, IDCANCEL, L""},  // too long: cut short by the dialog, refused
        {0, L"", IDCANCEL, L""},
        {-1, L"C:\\Stale", IDCANCEL, L""},
    };
    struct {
        DLGTEMPLATE header;
        WORD menu, windowClass, title;
    } form = {{DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 0, 0, 100, 50}, 0, 0, 0};
    for (const Case& c : cases) {
        wchar_t result[MAX_PATH] = L"before";
        FolderPathAnswer fake{c.answer, c.written, {result, MAX_PATH, L"", L"", L"", L""}};
        const INT_PTR ended = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &form.header, nullptr,
                                                      &FakeOpenDialogProc, reinterpret_cast<LPARAM>(&fake));
        EXPECT_EQ(c.ended, ended) << "answer " << c.answer;
        EXPECT_EQ(c.result, std::wstring(result)) << "answer " << c.answer;
    }
}
