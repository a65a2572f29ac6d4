// The package password dialog shown for real (under Xvfb in the test run)
// and driven from a second thread as a user would.
#include "stubs/setup/bootstrapper/PackagePasswordDialog.h"
#include "resources/resource.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <thread>

namespace {

const wchar_t kCaption[] = L"Product 7 Setup";

// Polls every 10 ms, at most 500 times, so it gives up after roughly five seconds. #32770 is the
// window class of system dialogs. The visibility check matters because a dialog can be found by
// its caption before it is shown.
HWND WaitForDialog() {
    for (int i = 0; i < 500; ++i) {
        HWND window = FindWindowW(L"#32770", kCaption);
        if (window && IsWindowVisible(window)) return window;
        Sleep(10);
    }
    return nullptr;
}

// What the user does once the dialog is up, and what it saw on the way.
struct Driver {
    const wchar_t* typed;
    bool toggleShow;
    WORD endCommand;  // IDOK or IDCANCEL (Escape and the close box send IDCANCEL)
    // The starting values are ones the test rejects: if Run skips a step, initialChar stays 0 and
    // whileShown stays 1, and the expectations on them fail.
    bool found = false;
    wchar_t initialChar = 0;
    wchar_t whileShown = 1;
    wchar_t afterHide = 0;

    // Runs on the second thread. SendMessageW returns only after the dialog's thread has handled
    // the message, so each read sees the effect of the step before it.
    void Run() {
        HWND dialog = WaitForDialog();
        found = dialog != nullptr;
        if (!dialog) return;
        HWND edit = GetDlgItem(dialog, IDC_PASSWORD_EDIT);
        initialChar = static_cast<wchar_t>(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0));
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed));
        if (toggleShow) {
            HWND box = GetDlgItem(dialog, IDC_SHOW_PASSWORD);
            SendMessageW(box, BM_CLICK, 0, 0);
            // An edit control answers 0 here when it has no mask character, which means its text
            // is readable.
            whileShown = static_cast<wchar_t>(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0));
            SendMessageW(box, BM_CLICK, 0, 0);
            afterHide = static_cast<wchar_t>(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0));
        }
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(endCommand, BN_CLICKED), 0);
    }
};

}  // namespace

TEST(PackagePasswordDialog, ReturnsWhatWasTypedOnOkAndNothingOnCancel) {
    struct Case {
        const wchar_t* typed;
        bool toggleShow;
        WORD endCommand;
        INT_PTR result;
        const wchar_t* password;
        bool cancelled;
    } cases[] = {
        {L"s3cret pass", true, IDOK, IDOK, L"s3cret pass", false},
        {L"", false, IDOK, IDOK, L"", false},
        {L"typed", false, IDCANCEL, IDCANCEL, L"", true},
    };
    for (const Case& c : cases) {
        PackagePasswordDialog dialog;
        dialog.caption = kCaption;
        Driver driver{c.typed, c.toggleShow, c.endCommand};
        // The thread has to start first because DoModal blocks until the driver ends the dialog.
        // The join comes before any driver field is read, so the two threads never touch them at
        // once.
        std::thread user([&driver] { driver.Run(); });
        const INT_PTR result = dialog.DoModal(nullptr);
        user.join();

        ASSERT_TRUE(driver.found) << "no dialog titled with the caption";
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(std::wstring(c.password), dialog.password.Std());
        EXPECT_EQ(c.cancelled, dialog.cancelled);
        EXPECT_NE(0, driver.initialChar);
        if (c.toggleShow) {
            EXPECT_EQ(0, driver.whileShown);  // the text shows in clear
            EXPECT_EQ(driver.initialChar, driver.afterHide);
        }
        EXPECT_EQ(nullptr, dialog.GetWindow());
    }
}

TEST(PackagePasswordDialog, OtherMessageMapsHandleNothing) {
    PackagePasswordDialog dialog;
    LRESULT result = 0;
    // The last argument selects a message map. With map 1 even IDCANCEL is left unhandled, so
    // cancelled keeps its initial false.
    EXPECT_FALSE(dialog.ProcessWindowMessage(nullptr, WM_COMMAND, IDCANCEL, 0, result, 1));
    EXPECT_FALSE(dialog.cancelled);
}
