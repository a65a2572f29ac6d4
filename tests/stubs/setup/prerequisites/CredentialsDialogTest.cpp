// The credentials dialog shown for real (under Xvfb in the test run) through
// the provider, driven from a second thread as a user would.
#include "stubs/setup/prerequisites/CredentialsDialog.h"
#include "stubs/setup/prerequisites/CredentialsProvider.h"
#include "resources/resource.h"
#include "tests/support/PngSnapshot.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>
#include <thread>

namespace {

// Polls up to 500 times with 10 ms pauses, so it gives up with null after about 5 s. "#32770" is
// the window class of system dialogs. Visibility is tested as well because a dialog can be found
// by title before it is shown, while it is still being set up on the other thread.
HWND WaitForDialog(const std::wstring& title) {
    for (int i = 0; i < 500; ++i) {
        HWND window = FindWindowW(L"#32770", title.c_str());
        if (window && IsWindowVisible(window)) return window;
        Sleep(10);
    }
    return nullptr;
}

// Returns at most 511 characters; longer text is cut to fit the buffer and its terminator.
std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// SendMessageW waits until the dialog's thread has handled the text, including the change
// notification the edit control sends its parent. A check made right after this call therefore
// sees the dialog's reaction.
void Type(HWND dialog, int id, const wchar_t* text) {
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// The button's notification, as a click sends it. Under Wine a press that
// ends the dialog returns to this thread about 2 s later (measured, also with
// BM_CLICK): the dialog thread is still ending the dialog.
void Press(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool OkEnabled(HWND dialog) {
    return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
}

// Runs the provider's dialog on this thread while user acts on it from
// another; user gets the dialog, or null when none with title appeared.
bool ShowWhile(CredentialsProvider& provider, const std::wstring& title, std::function<void(HWND)> user) {
    // Written by the driver thread and read only after join, so it needs no lock.
    bool seen = false;
    std::thread driver([&] {
        HWND dialog = WaitForDialog(title);
        seen = dialog != nullptr;
        user(dialog);
    });
    // Blocks until user ends the dialog, so each callback has to finish with OK or Cancel once it
    // got a window. The thread holds references to this function's locals, which is why it is
    // joined before anything returns.
    const bool confirmed = provider.ShowDialog(nullptr);
    driver.join();
    EXPECT_TRUE(seen) << "no dialog titled " << std::string(title.begin(), title.end());
    return confirmed;
}

// Gives the control's rectangle in the dialog's client coordinates, so that positions stay
// comparable wherever the window stands on the screen. MapWindowPoints treats the RECT as two
// points, top-left and bottom-right.
RECT ClientRectOf(HWND dialog, int id) {
    RECT rect = {};
    HWND control = GetDlgItem(dialog, id);
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

// Types into the dialog and watches OK follow the user name, then asks the same provider for the
// entry under other addresses. Results are collected in locals and mostly checked after the dialog
// has closed.
TEST(CredentialsDialog, OkNeedsAUserNameAndGivesTheEntryToThisHostAndRealmOnly) {
    CredentialsProvider provider;
    provider.SetKind(CredentialsKind::kServer);
    provider.SetUrl(L"http://files.example:8080/dl/tool.exe");
    provider.SetRealm(L"Downloads");
    std::wstring message;
    // Each flag starts as the opposite of what is expected, so a driver that got no dialog cannot
    // pass the checks by accident.
    bool okAtStart = true, okWithName = false, okCleared = true, stillShownAfterEnter = false;
    const bool confirmed = ShowWhile(provider, L"Connect to files.example", [&](HWND dialog) {
        if (!dialog) return;
        message = TextOf(GetDlgItem(dialog, IDC_CREDENTIALS_MESSAGE));
        okAtStart = OkEnabled(dialog);
        // Enter with an empty name reaches the dialog as IDOK: nothing happens.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        stillShownAfterEnter = IsWindowVisible(dialog) != FALSE;
        Type(dialog, IDC_CREDENTIALS_USER, L"u");
        okWithName = OkEnabled(dialog);
        Type(dialog, IDC_CREDENTIALS_USER, L"");
        okCleared = OkEnabled(dialog);
        Type(dialog, IDC_CREDENTIALS_USER, L"u");
        Type(dialog, IDC_CREDENTIALS_PASSWORD, L"p@ss");
        // Sent rather than posted, so the click has been handled before the picture is taken.
        SendMessageW(GetDlgItem(dialog, IDC_CREDENTIALS_REMEMBER), BM_CLICK, 0, 0);
        EXPECT_FALSE(SaveWindowPng(dialog, L"credentials-dialog").empty());
        // Has to come last: confirming ends the dialog, and its window handles are of no use
        // afterwards.
        Press(dialog, IDOK);
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(L"The server files.example at Downloads requires a username and password. Please enter them below.",
              message);
    EXPECT_FALSE(okAtStart);
    EXPECT_TRUE(stillShownAfterEnter);
    EXPECT_TRUE(okWithName);
    EXPECT_FALSE(okCleared);

    RcString user, password;
    // Stops the test here if nothing was entered, since the later checks depend on this entry.
    ASSERT_TRUE(provider.GetEntered(user, password));
    EXPECT_EQ(L"u", user.Std());
    EXPECT_EQ(L"p@ss", password.Std());

    // Offered again, armed, only for the same kind, host and realm.
    struct Case {
        CredentialsKind kind;
        const wchar_t* url;
        const wchar_t* realm;
        bool offered;
    } cases[] = {
        {CredentialsKind::kServer, L"http://FILES.example/other.exe", L"Downloads", true},
        {CredentialsKind::kServer, L"http://mirror.example/dl/tool.exe", L"Downloads", false},  // a redirect
        {CredentialsKind::kServer, L"http://files.example/dl/tool.exe", L"Other", false},
        {CredentialsKind::kFtp, L"ftp://files.example/dl/tool.exe", L"Downloads", false},
    };
    // One provider serves all cases, so each round arms it again and sets kind, address and realm
    // anew. The first case differs from the dialog's address in letter case, port and path and is
    // still offered: only the host name counts, without regard to case. Each of the others changes
    // a single one of host, realm and kind.
    for (const Case& c : cases) {
        provider.Arm();
        provider.SetKind(c.kind);
        provider.SetUrl(c.url);
        provider.SetRealm(c.realm);
        RcString offeredUser, offeredPassword;
        EXPECT_EQ(c.offered, provider.GetStored(offeredUser, offeredPassword)) << c.url << L" " << c.realm;
        if (c.offered) EXPECT_EQ(L"p@ss", offeredPassword.Std());
    }
}

// The address names files.example, but the host set explicitly wins: both the title and the
// message say proxy.local.
TEST(CredentialsDialog, AProxyRefusalNamesTheProxyAndCancelKeepsNothing) {
    CredentialsProvider provider;
    provider.SetKind(CredentialsKind::kProxy);
    provider.SetUrl(L"http://files.example/dl/tool.exe");
    provider.SetHost(L"proxy.local");
    provider.SetRealm(L"Squid");
    std::wstring message;
    const bool confirmed = ShowWhile(provider, L"Connect to proxy.local", [&](HWND dialog) {
        if (!dialog) return;
        message = TextOf(GetDlgItem(dialog, IDC_CREDENTIALS_MESSAGE));
        // A name is typed before cancelling, so the checks below show that Cancel discards an
        // entry rather than that there was none.
        Type(dialog, IDC_CREDENTIALS_USER, L"typed");
        Press(dialog, IDCANCEL);
    });
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(L"The server proxy.local at Squid requires a username and password. Please enter them below.", message);
    RcString user, password;
    EXPECT_FALSE(provider.GetEntered(user, password));
    EXPECT_FALSE(provider.GetStored(user, password));
}

// Resizes the live dialog and compares control positions before and after. No password is
// involved; the share address only supplies the host in the title, "fileserver".
TEST(CredentialsDialog, ControlsFollowTheSizeAndTheDialogKeepsItsMinimum) {
    CredentialsProvider provider;
    provider.SetUrl(L"\\\\fileserver\\share\\tool.exe");
    provider.SetKind(CredentialsKind::kShare);
    provider.SetRealm(L"Local Network Server");
    RECT okBefore = {}, okAfter = {}, userBefore = {}, userAfter = {}, rememberBefore = {}, rememberAfter = {};
    SIZE start = {}, shrunk = {};
    ShowWhile(provider, L"Connect to fileserver", [&](HWND dialog) {
        if (!dialog) return;
        RECT frame = {};
        GetWindowRect(dialog, &frame);
        // The outer size including the frame, which is also what SetWindowPos takes, so adding 120
        // and 40 grows the client area by the same amounts.
        start = {frame.right - frame.left, frame.bottom - frame.top};
        okBefore = ClientRectOf(dialog, IDOK);
        userBefore = ClientRectOf(dialog, IDC_CREDENTIALS_USER);
        rememberBefore = ClientRectOf(dialog, IDC_CREDENTIALS_REMEMBER);
        // SetWindowPos returns after the dialog's thread has processed the new size, so the
        // rectangles read next are already the moved ones.
        SetWindowPos(dialog, nullptr, 0, 0, start.cx + 120, start.cy + 40, SWP_NOMOVE | SWP_NOZORDER);
        okAfter = ClientRectOf(dialog, IDOK);
        userAfter = ClientRectOf(dialog, IDC_CREDENTIALS_USER);
        rememberAfter = ClientRectOf(dialog, IDC_CREDENTIALS_REMEMBER);
        EXPECT_FALSE(SaveWindowPng(dialog, L"credentials-dialog-wide").empty());
        // Asks for half the starting size. The dialog is expected to refuse and return to exactly
        // its starting size, which is thus its minimum.
        SetWindowPos(dialog, nullptr, 0, 0, start.cx / 2, start.cy / 2, SWP_NOMOVE | SWP_NOZORDER);
        GetWindowRect(dialog, &frame);
        shrunk = {frame.right - frame.left, frame.bottom - frame.top};
        // Closes the dialog so that ShowDialog on the test's thread can return; the result is not
        // needed here.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    // Buttons keep the bottom-right corner, edits stretch, the check box stays left.
    EXPECT_EQ(okBefore.left + 120, okAfter.left);
    EXPECT_EQ(okBefore.top + 40, okAfter.top);
    EXPECT_EQ(okBefore.right - okBefore.left, okAfter.right - okAfter.left);
    EXPECT_EQ(userBefore.left, userAfter.left);
    // The left edge stays while the right edge moves by the full 120, so the edit takes up all the
    // added width.
    EXPECT_EQ(userBefore.right + 120, userAfter.right);
    EXPECT_EQ(rememberBefore.left, rememberAfter.left);
    EXPECT_EQ(rememberBefore.top + 40, rememberAfter.top);
    EXPECT_EQ(start.cx, shrunk.cx);
    EXPECT_EQ(start.cy, shrunk.cy);
}
