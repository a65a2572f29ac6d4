// End to end: the built setup.exe shows "html.msi", whose HtmlHost start page
// is a missing file. The host is our own "AtlAxWin140" window with the
// browser's "Shell Embedding" inside; the error page is written as a
// temporary "twx*.html" (UTF-16 with its mark, the page's name escaped) and
// removed at exit; the navigation sound is silenced while the setup runs and
// put back afterwards, and a second setup running meanwhile leaves it
// alone; Next goes on to the next dialog.
#include <windows.h>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Holders.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"

namespace {

using nativedialogs::NativeDialogsRun;

// The three dialogs that BuildHtmlRunPackage authors, handed to each WaitUntilIdle call; keep this
// list and the package in step.
const std::vector<std::wstring> kDialogs = {L"HtmlDlg", L"Dlg2", L"UserExit"};
constexpr DWORD kFirstWindowLimit = 90000;
constexpr DWORD kStepLimit = 15000;
constexpr DWORD kRunLimit = 120000;
// The sound is the unnamed value of this key, which is why the registry calls below pass a null
// value name.
const wchar_t kSoundKey[] = L"AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\.Current";
// The name holds "&", "<" and ">" on purpose: an error page that inserted it unescaped would
// differ from kErrorPage.
const wchar_t kStartPage[] = L"file:///C:/missing & <x>.html";
// This is the package's HtmlHostNavError text with [1] replaced by the escaped start page, so a
// change to either of those must be repeated here.
const wchar_t kErrorPage[] = L"<html><body>Cannot open file:///C:/missing &amp; &lt;x&gt;.html</body></html>";

std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

// HtmlDlg "Html setup": Page (HtmlHost, no border), Next (NewDialog Dlg2),
// Cancel; Dlg2 "Second page" with Cancel; every Cancel ends in UserExit.
bool BuildHtmlRunPackage(const std::wstring& path) {
    TestPackageBuilder p(path);
    // Attributes 3 makes each control visible and enabled. The last argument names the control
    // that follows in the tab order.
    const auto control = [&p](const wchar_t* dialog, const wchar_t* name, const wchar_t* type, int x, int y,
                              int width, int height, const wchar_t* text, const wchar_t* next) {
        return p.AddControl({dialog, name, type, x, y, width, height, 3, L"", text, next, L""});
    };
    const auto dialog = [&p](const wchar_t* name, const wchar_t* first, const wchar_t* defaultControl) {
        return p.AddDialog({name, 50, 50, 370, 270, 3, L"[ProductName] Setup", first, defaultControl, L"Cancel"});
    };
    // Each step is joined with &&, so the first failure skips all later rows and the function
    // returns false. TW_ControlEx is created here because the row for Page goes into it further
    // down.
    bool ok = p.AddMinimalPackage(L"{7B3E9F42-5C8D-4F2A-8E4B-3D6E8F9A0B52}") &&
              p.SetProperty(L"ProductName", L"Html Product") && p.SetProperty(L"TW_LSTMSI", L"1") &&
              p.SetProperty(L"DefaultUIFont", L"DlgFont") && p.AddTextStyle(L"DlgFont", L"Tahoma", 8) &&
              p.AddUIText(L"HtmlHostNavError", L"<html><body>Cannot open [1]</body></html>") &&
              p.Execute(L"CREATE TABLE `TW_ControlEx` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, "
                        L"`Type` CHAR(72) NOT NULL, `Parent` CHAR(50), `Attributes` LONG, `Data` LONGCHAR "
                        L"PRIMARY KEY `Dialog_`, `Control`)");
    // The next names form a closed ring: Title, Page, Next, Cancel and back to Title. The 0x2 in
    // the TW_ControlEx row is what the test later checks as a host without WS_BORDER.
    ok = ok && dialog(L"HtmlDlg", L"Title", L"Next") &&
         control(L"HtmlDlg", L"Title", L"Text", 20, 8, 330, 15, L"Html setup", L"Page") &&
         control(L"HtmlDlg", L"Page", L"HtmlHost", 20, 30, 330, 180, kStartPage, L"Next") &&
         p.Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                  {L"HtmlDlg", L"Page", L"HtmlHost", TestValue::MakeNull(), 0x2, TestValue::MakeNull()}) &&
         control(L"HtmlDlg", L"Next", L"PushButton", 236, 243, 56, 17, L"&Next", L"Cancel") &&
         control(L"HtmlDlg", L"Cancel", L"PushButton", 304, 243, 56, 17, L"Cancel", L"Title") &&
         p.AddControlEvent(L"HtmlDlg", L"Next", L"NewDialog", L"Dlg2") &&
         p.AddControlEvent(L"HtmlDlg", L"Cancel", L"EndDialog", L"Exit");
    ok = ok && dialog(L"Dlg2", L"Title", L"Cancel") &&
         control(L"Dlg2", L"Title", L"Text", 20, 8, 330, 15, L"Second page", L"Cancel") &&
         control(L"Dlg2", L"Cancel", L"PushButton", 304, 243, 56, 17, L"Cancel", L"Title") &&
         p.AddControlEvent(L"Dlg2", L"Cancel", L"EndDialog", L"Exit");
    // UserExit has Finish as its default control, which lets CancelRun close it with the Enter
    // key.
    ok = ok && dialog(L"UserExit", L"Title", L"Finish") &&
         control(L"UserExit", L"Title", L"Text", 20, 8, 330, 15, L"Interrupted", L"Finish") &&
         control(L"UserExit", L"Finish", L"PushButton", 236, 243, 56, 17, L"&Finish", L"Title") &&
         p.AddControlEvent(L"UserExit", L"Finish", L"EndDialog", L"Return");
    // HtmlDlg opens at 1100 in the UI sequence. Sequence -2 is the Windows Installer slot for the
    // dialog shown when the user cancels, so EndDialog Exit leads to UserExit.
    return ok && p.AddUiSequenceAction(L"HtmlDlg", 1100) && p.AddUiSequenceAction(L"UserExit", -2) && p.Finish();
}

// All dialogs share the caption "[ProductName] Setup", so a dialog is recognised by the exact text
// of a visible child, such as "Second page". Only the given run's windows are searched, which
// keeps two setups running at once apart. Null means not shown yet, so callers poll it.
HWND DialogWithChild(const NativeDialogsRun& run, const std::wstring& text) {
    for (HWND w : run.VisibleWindows())
        for (const WindowInfo& child : WindowTree::Capture(w).children)
            if (child.visible && child.text == text)
                return w;
    return nullptr;
}

// Returns the first captured child whose class name matches exactly, case included, or null when
// there is none.
HWND ChildOfClass(HWND parent, const wchar_t* className) {
    for (const WindowInfo& child : WindowTree::Capture(parent).children)
        if (child.className == className)
            return child.handle;
    return nullptr;
}

// The sound value's text and type; type 0 when there is none.
struct Sound {
    std::wstring text;
    // Tells a missing value from a silenced one: both have empty text, but a silenced value still
    // has a type.
    DWORD type = 0;
};

// RRF_NOEXPAND returns a REG_EXPAND_SZ text with its variables unexpanded, and RegGetValueW
// requires that flag when this type is asked for. On failure the type is reset to 0, because the
// call may already have stored one.
Sound ReadSound() {
    Sound sound;
    wchar_t buffer[260] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kSoundKey, nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     &sound.type, buffer, &size) == ERROR_SUCCESS)
        sound.text = buffer;
    else
        sound.type = 0;
    return sound;
}

void WriteSound(const wchar_t* text) {
    // The key is created when absent. A failed ASSERT_EQ leaves only this helper: the caller goes
    // on, with the test marked as failed.
    ScopedRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kSoundKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                             key.Receive(), nullptr));
    // The size is in bytes and includes the terminator: "x.wav" is (5 + 1) * 2 = 12 bytes, and the
    // empty text is 2.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                            static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))));
}

std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH] = {};
    // GetTempPathW ends its result with a backslash, so callers append a file pattern directly.
    GetTempPathW(MAX_PATH, buffer);
    return buffer;
}

// Every "UI*.tmp\twx*.html" of the temporary folder.
std::set<std::wstring> ErrorPages() {
    // Full paths are collected, so two snapshots can be compared to find the pages that one run
    // added.
    std::set<std::wstring> pages;
    const std::wstring temp = TempFolder();
    WIN32_FIND_DATAW folder = {};
    HANDLE folders = FindFirstFileW((temp + L"UI*.tmp").c_str(), &folder);
    if (folders == INVALID_HANDLE_VALUE)
        return pages;
    do {
        // In a do-while loop, continue still evaluates the condition, so FindNextFileW moves on to
        // the next folder here and below.
        if (!(folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const std::wstring base = temp + folder.cFileName + L"\\";
        WIN32_FIND_DATAW file = {};
        HANDLE files = FindFirstFileW((base + L"twx*.html").c_str(), &file);
        if (files == INVALID_HANDLE_VALUE)
            continue;
        do
            pages.insert(base + file.cFileName);
        while (FindNextFileW(files, &file));
        FindClose(files);
    } while (FindNextFileW(folders, &folder));
    FindClose(folders);
    return pages;
}

// Ends a run from its current dialog: a click on Cancel to UserExit, then
// Finish. The run's exit code.
DWORD CancelRun(NativeDialogsRun& run, HWND dialog) {
    // The checks in this function are EXPECT ones because the fatal ASSERT macros need a function
    // that returns void.
    EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
    EXPECT_TRUE(UiDriver::Activate(dialog));
    HWND cancel = nullptr;
    for (const WindowInfo& child : WindowTree::Capture(dialog).children)
        if (child.visible && child.text == L"Cancel")
            cancel = child.handle;
    EXPECT_NE(nullptr, cancel);
    EXPECT_TRUE(cancel && UiDriver::ClickCentre(cancel));
    // "Interrupted" is the title of UserExit, so finding it shows that the cancel went through.
    HWND exit = UiDriver::WaitForWindow([&] { return DialogWithChild(run, L"Interrupted"); }, kStepLimit);
    EXPECT_NE(nullptr, exit) << N(run.Dump());
    // 0 differs from ERROR_INSTALL_USEREXIT (1602), so the caller's comparison fails as well.
    if (!exit)
        return 0;
    EXPECT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
    EXPECT_TRUE(UiDriver::Activate(exit));
    // Enter presses Finish, the default control, and EndDialog Return then lets the setup end.
    EXPECT_TRUE(UiDriver::Enter());
    DWORD exitCode = 0;
    EXPECT_TRUE(run.WaitForExit(kRunLimit, exitCode)) << N(run.Dump());
    return exitCode;
}

class HtmlRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        ASSERT_TRUE(PathExists(setup_)) << "setup.exe is not built";
        package_ = folder_.File(L"html.msi");
        ASSERT_TRUE(BuildHtmlRunPackage(package_));
        // The user's own sound must be read before the next line replaces it. "x.wav" then gives
        // the test a known value that the setup has to put back.
        saved_ = ReadSound();
        WriteSound(L"x.wav");
    }
    void TearDown() override {
        UiDriver::MoveTo(POINT{1270, 1010});
        // Type 0 means that there was no text to restore, so the key is deleted instead of being
        // left with the test's sound.
        if (saved_.type)
            WriteSound(saved_.text.c_str());
        else
            RegDeleteKeyW(HKEY_CURRENT_USER, kSoundKey);
    }

    ScratchFolder folder_;
    std::wstring setup_;
    std::wstring package_;
    Sound saved_;
};

TEST_F(HtmlRunTest, AMissingStartPageShowsTheErrorPageInOurHostAndTheSoundComesBack) {
    // Taken before the setup starts, so pages left over from earlier runs are not counted as this
    // run's page.
    const std::set<std::wstring> earlier = ErrorPages();
    NativeDialogsRun run(setup_, L"/i \"" + package_ + L"\" /no_ini");
    ASSERT_TRUE(run.Started());
    HWND dialog = UiDriver::WaitForWindow([&] { return DialogWithChild(run, L"Html setup"); }, kFirstWindowLimit);
    ASSERT_NE(nullptr, dialog) << N(run.Dump());
    ASSERT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));

    HWND host = ChildOfClass(dialog, L"AtlAxWin140");
    ASSERT_NE(nullptr, host) << N(run.Dump());
    EXPECT_EQ(0, GetWindowLongW(host, GWL_STYLE) & WS_BORDER) << "TW_ControlEx 0x2 drops the border";
    HWND embedding = nullptr;
    // The browser is nested: the host holds "Shell Embedding", which holds "Shell DocObject View".
    // Polling for the innermost window allows for a browser that is still being built when the
    // dialog first appears.
    EXPECT_TRUE(UiDriver::WaitUntil(
        [&] {
            embedding = ChildOfClass(host, L"Shell Embedding");
            return embedding && ChildOfClass(embedding, L"Shell DocObject View");
        },
        kStepLimit, 100))
        << N(run.Dump());

    std::vector<std::wstring> pages;
    // The list is cleared on each poll, so a page is not added twice. The ASSERT_EQ that follows
    // also guards the use of pages[0].
    EXPECT_TRUE(UiDriver::WaitUntil(
        [&] {
            pages.clear();
            for (const std::wstring& page : ErrorPages())
                if (!earlier.count(page))
                    pages.push_back(page);
            return !pages.empty();
        },
        kStepLimit, 100));
    ASSERT_EQ(1u, pages.size());
    const std::string bytes = hostbuild::ReadBytes(pages[0]);
    const std::wstring page(kErrorPage);
    // The text is compared byte by byte as UTF-16 with the low byte first: after the mark FF FE,
    // "<" (0x3C) becomes 3C 00.
    std::string expected = "\xFF\xFE";
    for (wchar_t c : page) {
        expected.push_back(static_cast<char>(c & 0xFF));
        expected.push_back(static_cast<char>(c >> 8));
    }
    EXPECT_EQ(expected, bytes);

    // A type other than 0 with empty text means that the value was emptied, not deleted.
    const Sound silenced = ReadSound();
    EXPECT_NE(0u, silenced.type);
    EXPECT_EQ(L"", silenced.text) << "silenced while the host shows";
    EXPECT_FALSE(UiDriver::SaveShot(dialog, L"html\\error-page").empty());

    // A second setup finds the sound silenced by the first and never touches
    // it: a value set meanwhile survives its start and its end.
    WriteSound(L"probe.wav");
    {
        // The inner block ends the second run before the first one goes on, so the later checks
        // concern the first setup alone.
        NativeDialogsRun second(setup_, L"/i \"" + package_ + L"\" /no_ini");
        ASSERT_TRUE(second.Started());
        HWND other =
            UiDriver::WaitForWindow([&] { return DialogWithChild(second, L"Html setup"); }, kFirstWindowLimit);
        ASSERT_NE(nullptr, other) << N(second.Dump());
        EXPECT_NE(nullptr, ChildOfClass(other, L"AtlAxWin140"));
        // Checked while the second host is up and again after its exit: silencing would leave an
        // empty text, and restoring would replace the probe.
        EXPECT_EQ(L"probe.wav", ReadSound().text);
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), CancelRun(second, other));
        EXPECT_EQ(L"probe.wav", ReadSound().text);
    }
    // Returns to the empty value that the first setup had left, so the "x.wav" expected at the end
    // has to come from that setup's own restore.
    WriteSound(L"");

    // Next leaves the page; the run goes on and ends.
    ASSERT_TRUE(UiDriver::Activate(dialog));
    // Alt+N is the mnemonic of the "&Next" button, whose NewDialog event opens Dlg2.
    ASSERT_TRUE(UiDriver::AltLetter('N'));
    HWND next = UiDriver::WaitForWindow([&] { return DialogWithChild(run, L"Second page"); }, kStepLimit);
    ASSERT_NE(nullptr, next) << N(run.Dump());
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), CancelRun(run, next));

    // CancelRun has waited for the process to exit, so both the restored sound and the removed
    // page can be checked without polling.
    const Sound after = ReadSound();
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), after.type);
    EXPECT_EQ(L"x.wav", after.text);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(pages[0].c_str())) << "the error page outlived the run";
}

}  // namespace
