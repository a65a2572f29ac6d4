// End to end: the built setup.exe takes its bootstrapper steps' choices from
// the package's own dialogs. The instance dialog lists the instances not
// installed in an InstancesList (by Order, the first chosen, a click below
// the rows clearing TW_INSTANCE_SELECTED); its radio buttons and name edit
// install a named second instance beside the first. The language dialog's
// choice re-opens the session in that language. With basic UI a modeless
// step dialog is replaced by "BasicUIDlg" and a modal one is skipped.
#include <windows.h>
#include <commctrl.h>
#include <msi.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Holders.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/InstanceDialogsRunPackage.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"

namespace {

using namespace instancedialogs;
using nativedialogs::NativeDialogsRun;

// Milliseconds. Expect allows kFirstWindowLimit for a dialog to appear with focus, kStepLimit
// bounds the waits inside a dialog, and kRunLimit bounds the wait for a whole setup process to
// end.
constexpr DWORD kFirstWindowLimit = 120000;
constexpr DWORD kStepLimit = 15000;
constexpr DWORD kRunLimit = 180000;
// Each id names its payload's extraction folder below the temp folder. Clean removes the folders
// by these ids, so a further payload needs its id in that loop too.
const wchar_t kInstancePayload[] = L"C5A40000000000000000000000000231";
const wchar_t kLanguagePayload[] = L"C5A40000000000000000000000000232";
const wchar_t kBasicPayload[] = L"C5A40000000000000000000000000233";

std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

// Case is ignored because Windows itself treats window class names that way.
bool IsClass(const WindowInfo& info, const wchar_t* name) { return _wcsicmp(info.className.c_str(), name) == 0; }

// A visible child of the class whose text starts with prefix.
HWND Child(HWND window, const wchar_t* className, const std::wstring& prefix) {
    // Searches a snapshot and returns the first match. An empty prefix fits every text, so
    // Child(dialog, L"Edit", L"") is simply the first visible edit. Button texts are matched with
    // their ampersand, as in "&Next".
    for (const WindowInfo& child : WindowTree::Capture(window).children)
        if (child.visible && IsClass(child, className) && child.text.compare(0, prefix.size(), prefix) == 0)
            return child.handle;
    return nullptr;
}

// WM_GETTEXT: GetWindowTextW gives only the caption stored at creation for
// a window of another process, not an edit's content.
std::wstring TextOf(HWND window) {
    wchar_t buffer[256] = {};
    DWORD_PTR copied = 0;
    // The count of 256 includes the terminator. A window that hangs or does not answer within two
    // seconds leaves the zeroed buffer as it was, so the result is then an empty string.
    SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &copied);
    return buffer;
}

HWND WindowShowing(const NativeDialogsRun& run, const std::wstring& text) {
    // Child matches only a prefix, so the text is read again and compared in full: a label
    // "selected 12" does not pass for "selected 1".
    for (HWND w : run.VisibleWindows())
        if (Child(w, L"Static", text) && TextOf(Child(w, L"Static", text)) == text)
            return w;
    return nullptr;
}

// Memory in the list's process for the messages that carry pointers.
class RemoteBlock {
public:
    // The system does not marshal pointers for list view messages, so a structure passed to
    // another process's list must lie in that process. If opening the process or allocating fails,
    // address_ stays null and Write and Read return false.
    RemoteBlock(HWND window, size_t size) : size_(size) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        process_.Reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
        if (process_)
            address_ = static_cast<char*>(
                VirtualAllocEx(process_.Get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteBlock() {
        // Runs before process_ closes its handle, which the call still needs. MEM_RELEASE demands
        // a size of 0 and frees the whole block.
        if (address_)
            VirtualFreeEx(process_.Get(), address_, 0, MEM_RELEASE);
    }
    // A copy would free the same remote address a second time.
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;
    char* At(size_t offset) const { return address_ ? address_ + offset : nullptr; }
    bool Write(const void* bytes, size_t size, size_t offset = 0) const {
        SIZE_T done = 0;
        // Refuses a range beyond the allocated block, and counts a partial transfer as a failure.
        return address_ && offset + size <= size_ &&
               WriteProcessMemory(process_.Get(), address_ + offset, bytes, size, &done) && done == size;
    }
    bool Read(void* bytes, size_t size, size_t offset = 0) const {
        SIZE_T done = 0;
        return address_ && offset + size <= size_ &&
               ReadProcessMemory(process_.Get(), address_ + offset, bytes, size, &done) && done == size;
    }

private:
    ScopedHandle process_;
    char* address_ = nullptr;
    size_t size_;
};

// The first column's texts of every row.
std::vector<std::wstring> RowTexts(HWND list) {
    std::vector<std::wstring> rows;
    constexpr size_t kChars = 64;
    // One block holds both parts: the LVITEMW at offset 0 and 64 characters of text right behind
    // it. The structure contains pointers, so its layout fits only a list process of the same
    // bitness as the test.
    RemoteBlock remote(list, sizeof(LVITEMW) + kChars * sizeof(wchar_t));
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        LVITEMW item = {};
        item.cchTextMax = kChars;
        // An address in the list's process, not in this one; it must never be dereferenced here.
        item.pszText = reinterpret_cast<LPWSTR>(remote.At(sizeof item));
        wchar_t text[kChars] = {};
        // Both parts are written anew for each row: the list may have changed the structure, and
        // the zeroed text keeps a longer earlier row from showing through.
        if (!remote.Write(&item, sizeof item) || !remote.Write(text, sizeof text, sizeof item))
            return {L"<unreadable>"};
        // The row travels in wParam; the column is the structure's iSubItem, left at 0 for the
        // first one.
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote.At(0)));
        // Reads 63 of the 64 characters, so the last one in the local buffer stays zero and the
        // text is always terminated.
        remote.Read(text, sizeof text - sizeof(wchar_t), sizeof item);
        rows.push_back(text);
    }
    return rows;
}

int SelectedRow(HWND list) {
    // Starting from -1 includes row 0 in the search. The result is a zero-based row, or -1 when
    // nothing is selected.
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::wstring Joined(const std::vector<std::wstring>& texts) {
    std::wstring joined;
    for (const std::wstring& text : texts)
        joined += (joined.empty() ? L"" : L",") + text;
    return joined;
}

// One letter or blank pressed as a user types it.
bool PressCharacter(wchar_t c) {
    if (c == L' ')
        return UiDriver::PressKey(VK_SPACE);
    // A letter's virtual key code equals its upper-case ASCII code, so "S" and "s" are the same
    // key and only Shift tells them apart. Other characters, such as punctuation, have no such
    // rule and don't belong here.
    if (iswupper(c))
        return UiDriver::PressChord({VK_SHIFT, static_cast<WORD>(c)});
    return UiDriver::PressKey(static_cast<WORD>(towupper(c)));
}

// "code=name" of every product installed under kUpgradeCode.
std::wstring RelatedNames() {
    std::wstring names;
    for (DWORD index = 0;; ++index) {
        // A product code is 38 characters with its braces, plus the terminator.
        wchar_t code[39] = L"";
        if (MsiEnumRelatedProductsW(kUpgradeCode, 0, index, code) != ERROR_SUCCESS)
            return names;
        names += std::wstring(code) + L"=" + UninstallDisplayName(code) + L" ";
    }
}

// The tests install real products under fixed codes, share one registry key and drive the
// desktop's mouse and keyboard, so two of them cannot run at the same time.
class InstanceDialogsRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(setup_.c_str())) << "setup.exe is not built";
        folder_.reset(new InstanceDialogsFolder(setup_));
        // Cleaning before the test as well clears what an aborted earlier run left behind.
        // Otherwise the first instance run could find a product installed and no longer be a first
        // installation.
        Clean();
    }
    void TearDown() override {
        UiDriver::MoveTo(POINT{1270, 1010});
        Clean();
    }
    static void Clean() {
        // The codes are gathered before anything is removed. Removing while enumerating would
        // shift the indexes: with index 0 gone, the former index 1 becomes 0 and the loop, now at
        // 1, would miss it.
        std::vector<std::wstring> related;
        for (DWORD index = 0;; ++index) {
            wchar_t code[39] = L"";
            if (MsiEnumRelatedProductsW(kUpgradeCode, 0, index, code) != ERROR_SUCCESS)
                break;
            related.push_back(code);
        }
        for (const std::wstring& code : related)
            RemoveProduct(code);
        // Removed whether or not the enumeration returned them, so RemoveProduct is also called
        // for codes that are not installed.
        for (const wchar_t* code : {kMainCode, kI1Code, kI2Code, kLanguageCode, kBasicCode})
            RemoveProduct(code);
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
        for (const wchar_t* id : {kInstancePayload, kLanguagePayload, kBasicPayload})
            setuprun::RemoveTree(setuprun::ExtractionFolder(id));
    }
    // Waits until the run shows a dialog with this text, focused and idle.
    HWND Expect(const NativeDialogsRun& run, const std::wstring& text, const std::wstring& dialogName) {
        HWND dialog = nullptr;
        // Existing is not enough: the dialog must also have a focused control before input is sent
        // to it. Running out of time is a non-fatal failure and returns null, so callers assert on
        // the result before using the window.
        const bool up = UiDriver::WaitUntil(
            [&] {
                dialog = WindowShowing(run, text);
                return dialog && WindowTree::FocusOf(dialog);
            },
            kFirstWindowLimit, 100);
        EXPECT_TRUE(up) << N(run.Dump());
        if (!up)
            return nullptr;
        EXPECT_TRUE(run.WaitUntilIdle({dialogName}, kStepLimit));
        Sleep(300);
        return dialog;
    }
    // Up to three attempts, each polling done for three seconds; a failed activation or click uses
    // up its attempt. Fit only for targets that may be clicked twice without harm, such as a radio
    // button or an edit. "Next" is therefore clicked directly and once.
    static bool ClickUntil(HWND dialog, HWND target, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!UiDriver::Activate(dialog) || !UiDriver::ClickCentre(target))
                continue;
            if (UiDriver::WaitUntil(done, 3000, 50))
                return true;
        }
        return false;
    }
    void Finish(NativeDialogsRun& run, const std::wstring& log) {
        // Starts as a failure code, so 0 can only come from the process. A fatal failure below
        // leaves just this method; the caller goes on.
        DWORD exitCode = 1;
        ASSERT_TRUE(run.WaitForExit(kRunLimit, exitCode)) << N(run.Dump());
        EXPECT_EQ(0u, exitCode) << setuprun::Printable(setuprun::ReadLog(log));
    }

    // The first run installs the package's own instance (nothing is
    // installed, so no instance dialog). In the second the instance dialog
    // lists I2 and I1 (the free instances, by Order) and chooses I2; a
    // click below the rows empties TW_INSTANCE_SELECTED, the choice stays;
    // "A new instance" and the typed name go on. The run's log text.
    std::wstring RunInstanceDialog() {
        std::wstring log;
        // The ASSERT macros return without a value, so the steps live in a void method and hand
        // the log out by reference. After a fatal failure the text may be empty, which is why the
        // test checks HasFatalFailure first.
        RunInstanceDialogSteps(log);
        return log;
    }
    void RunInstanceDialogSteps(std::wstring& logText) {
        folder_->BuildInstancePackage();
        const std::wstring exe = folder_->WritePayload("instdlg", kInstancePayload, "instdlg.msi",
                                                       InstanceDialogsFolder::TemplateEntry("instdlg-template.msi"));
        const std::wstring firstLog = folder_->File(L"first.log");
        const ProcessResult first = RunProcess(exe, L"/exelog \"" + firstLog + L"\"", kRunLimit);
        ASSERT_TRUE(first.started && !first.timedOut);
        ASSERT_EQ(0u, first.exitCode) << setuprun::Printable(setuprun::ReadLog(firstLog));
        // Precondition of the second run: the package's own instance is in place under its
        // original name, which makes the setup offer the new instances.
        ASSERT_EQ(L"Tw Instance Dialogs", ReadTestValue(kMainCode));

        const std::wstring log = folder_->File(L"instdlg.log");
        NativeDialogsRun run(exe, L"/exelog \"" + log + L"\"");
        ASSERT_TRUE(run.Started());
        HWND dialog = Expect(run, L"Instance choice", L"InstDlg");
        ASSERT_NE(nullptr, dialog) << setuprun::Printable(setuprun::ReadLog(log));
        HWND list = Child(dialog, L"SysListView32", L"");
        ASSERT_NE(nullptr, list) << N(run.Dump());

        // Pixels. The package asks for 50, 100 and 200; the first column is expected wider than
        // asked, the other two exactly as asked.
        const int widths[] = {120, 100, 200};
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(widths[column], static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0))) << column;
        EXPECT_EQ("I2,I1", N(Joined(RowTexts(list))));
        EXPECT_EQ(0, SelectedRow(list));
        // The label shows TW_INSTANCE_SELECTED, which is 1 while SelectedRow, counting from zero,
        // gives 0.
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return WindowShowing(run, L"selected 1") != nullptr; }, kStepLimit))
            << N(run.Dump());
        EXPECT_FALSE(UiDriver::SaveShot(dialog, L"instancedialogs\\instances-chosen").empty());

        RECT client = {};
        GetClientRect(list, &client);
        // A third of the way across and 6 pixels above the lower edge, which lies under the two
        // rows. For a client area of 300 by 120 that is (100, 114), then turned into screen
        // coordinates for the click.
        POINT below{client.right / 3, client.bottom - 6};
        ClientToScreen(list, &below);
        ASSERT_TRUE(UiDriver::Activate(dialog));
        ASSERT_TRUE(UiDriver::ClickAt(below));
        EXPECT_TRUE(UiDriver::WaitUntil([&] { return SelectedRow(list) == -1; }, kStepLimit));
        EXPECT_TRUE(UiDriver::WaitUntil(
            [&] {
                HWND sel = Child(dialog, L"Static", L"selected");
                // With the property empty, "selected [TW_INSTANCE_SELECTED]" leaves a trailing
                // blank; the label is accepted with or without it.
                return sel && (TextOf(sel) == L"selected" || TextOf(sel) == L"selected ");
            },
            kStepLimit))
            << N(run.Dump());
        ASSERT_TRUE(run.WaitUntilIdle({L"InstDlg"}, kStepLimit));

        HWND radio = Child(dialog, L"Button", L"A ne&w instance");
        ASSERT_NE(nullptr, radio) << N(run.Dump());
        // BM_GETCHECK carries no pointers, so unlike the list's texts it can be sent to the other
        // process directly.
        ASSERT_TRUE(ClickUntil(dialog, radio, [&] { return SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
        ASSERT_TRUE(run.WaitUntilIdle({L"InstDlg"}, kStepLimit));
        HWND edit = Child(dialog, L"Edit", L"");
        ASSERT_NE(nullptr, edit) << N(run.Dump());
        ASSERT_TRUE(ClickUntil(dialog, edit, [&] { return WindowTree::FocusOf(dialog) == edit; }));
        // Key by key: each one publishes the property, and a dialog busy with
        // that refuses the next.
        const std::wstring name = L"Second Copy";
        // typed is the length expected after the key. At 1 it presses Shift+S and waits for "S";
        // at 7 it presses the blank and waits for "Second ".
        for (size_t typed = 1; typed <= name.size(); ++typed) {
            ASSERT_TRUE(run.WaitUntilIdle({L"InstDlg"}, kStepLimit));
            // Key presses go to whichever window is in the foreground, so the dialog is brought
            // back there before each one.
            ASSERT_TRUE(UiDriver::Activate(dialog));
            ASSERT_TRUE(PressCharacter(name[typed - 1]));
            ASSERT_TRUE(UiDriver::WaitUntil([&] { return TextOf(edit) == name.substr(0, typed); }, 3000))
                << N(TextOf(edit)) << " limit " << SendMessageW(edit, EM_GETLIMITTEXT, 0, 0) << " focus "
                << (WindowTree::FocusOf(dialog) == edit) << " foreground " << (GetForegroundWindow() == dialog) << "\n"
                << N(run.Dump());
        }
        ASSERT_TRUE(run.WaitUntilIdle({L"InstDlg"}, kStepLimit));
        Sleep(300);
        EXPECT_FALSE(UiDriver::SaveShot(dialog, L"instancedialogs\\instances-new-named").empty());

        HWND next = Child(dialog, L"Button", L"&Next");
        ASSERT_NE(nullptr, next);
        ASSERT_TRUE(UiDriver::Activate(dialog));
        ASSERT_TRUE(UiDriver::ClickCentre(next));
        Finish(run, log);
        // Read only after the wait for the process to end, so that the log holds the whole run.
        logText = setuprun::ReadLog(log);
    }

    std::wstring setup_;
    // Held by pointer because the folder needs the path of setup.exe, which is known only in
    // SetUp.
    std::unique_ptr<InstanceDialogsFolder> folder_;
};

// The dialog's list, radio buttons and edit drive the instance step: the
// new instance is chosen, installed beside the first product, and the typed
// name reaches the installation.
TEST_F(InstanceDialogsRunTest, InstanceDialogInstallsTheChosenInstanceBesideTheFirst) {
    const std::wstring log = RunInstanceDialog();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(std::wstring::npos, log.find(L"User selected a new instance")) << setuprun::Printable(log);
    // INSTALLSTATE_UNKNOWN means the product is neither installed nor advertised. The pair of
    // checks shows that exactly the chosen I2 was added and I1 left alone.
    ASSERT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kI2Code)) << setuprun::Printable(log) << N(RelatedNames());
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kI1Code));
    EXPECT_EQ(L"Second Copy", UninstallDisplayName(kI2Code));
    // Written by the package's component from [ProductName], so the typed name must have reached
    // the installation itself and not just the uninstall entry.
    EXPECT_EQ(L"Second Copy", ReadTestValue(kI2Code));
    EXPECT_EQ(L"Tw Instance Dialogs", UninstallDisplayName(kMainCode));
}

}  // namespace

namespace {

// The language dialog follows the setup's language; "Deutsch" chosen there
// re-opens the session through ":1031" and installs in 1031.
TEST_F(InstanceDialogsRunTest, LanguageDialogChoiceReopensInThatLanguage) {
    folder_->BuildLanguagePackage();
    // The path goes inside a JSON string, where a backslash would begin an escape sequence.
    const std::string library = hostbuild::UnixPath(BuildFile(L"fixtures\\languages\\1031.dll"));
    const std::wstring exe = folder_->WritePayload(
        "langdlg", kLanguagePayload, "langdlg.msi",
        ",{\"name\": \"1031.dll\", \"group\": 5, \"kind\": 12, \"file\": \"" + library + "\"}");
    const std::wstring log = folder_->File(L"langdlg.log");
    NativeDialogsRun run(exe, L"/exelog \"" + log + L"\"");
    ASSERT_TRUE(run.Started());
    HWND dialog = Expect(run, L"Language choice", L"LangDlg");
    ASSERT_NE(nullptr, dialog) << setuprun::Printable(setuprun::ReadLog(log));
    HWND english = Child(dialog, L"Button", L"&English");
    HWND german = Child(dialog, L"Button", L"&Deutsch");
    ASSERT_TRUE(english && german) << N(run.Dump());
    // Must be checked before the click on "Deutsch", which takes the mark away from this button.
    EXPECT_EQ(BST_CHECKED, SendMessageW(english, BM_GETCHECK, 0, 0)) << "the setup's language";
    ASSERT_TRUE(ClickUntil(dialog, german, [&] { return SendMessageW(german, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    ASSERT_TRUE(run.WaitUntilIdle({L"LangDlg"}, kStepLimit));
    Sleep(300);
    EXPECT_FALSE(UiDriver::SaveShot(dialog, L"instancedialogs\\language-chosen").empty());
    HWND next = Child(dialog, L"Button", L"&Next");
    ASSERT_NE(nullptr, next);
    ASSERT_TRUE(UiDriver::Activate(dialog));
    ASSERT_TRUE(UiDriver::ClickCentre(next));
    Finish(run, log);
    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kLanguageCode));
    // The package itself is 1033, so 1031 here shows that the embedded ":1031" was applied.
    // BootLang below separately shows that the property chosen in the dialog was passed on.
    EXPECT_EQ(L"1031", ReadTestValue(L"Lang"));
    EXPECT_EQ(L"1031", ReadTestValue(L"BootLang")) << "TW_BOOTSTRAPPERLANG in the execute process";
}

// Basic UI: the modeless step dialog shows as "BasicUIDlg"; the modal one
// shows nothing; the product installs.
TEST_F(InstanceDialogsRunTest, BasicUiShowsBasicUIDlgForAModelessStepDialog) {
    folder_->BuildBasicPackage();
    const std::wstring exe = folder_->WritePayload("basicdlg", kBasicPayload, "basicdlg.msi");
    const std::wstring log = folder_->File(L"basicdlg.log");
    NativeDialogsRun run(exe, L"/exebasicui /exelog \"" + log + L"\"");
    ASSERT_TRUE(run.Started());
    // Set by both waiting loops and never reset, so a step dialog seen at any poll, before or
    // after "BasicUIDlg", fails the test.
    bool sawOthers = false;
    HWND basic = nullptr;
    UiDriver::WaitUntil(
        [&] {
            if (WindowShowing(run, L"Modeless text") || WindowShowing(run, L"Modal text"))
                sawOthers = true;
            basic = WindowShowing(run, L"Basic UI text");
            // Also stops when the process ends, so a run that never shows the dialog fails at once
            // instead of after two minutes.
            return basic != nullptr || !run.Running();
        },
        kFirstWindowLimit, 50);
    ASSERT_NE(nullptr, basic) << N(run.Dump()) << setuprun::Printable(setuprun::ReadLog(log));
    EXPECT_FALSE(UiDriver::SaveShot(basic, L"instancedialogs\\basic-ui-dialog").empty());
    // Keeps watching for the step dialogs until the process ends. The result is ignored because
    // Finish asserts the exit itself.
    UiDriver::WaitUntil(
        [&] {
            if (WindowShowing(run, L"Modeless text") || WindowShowing(run, L"Modal text"))
                sawOthers = true;
            return !run.Running();
        },
        kRunLimit, 50);
    EXPECT_FALSE(sawOthers);
    Finish(run, log);
    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kBasicCode));
    EXPECT_EQ(L"1", ReadTestValue(L"Basic"));
}

}  // namespace
