/*
 * Runs the password question as a modal dialog and leaves the answer in the object's public
 * members. The caller sets caption, calls DoModal, then reads password and cancelled. Messages
 * arrive through ProcessWindowMessage, which hands start-up, the check box and OK to the private
 * handlers and deals with Cancel itself.
 */
#include "stubs/setup/bootstrapper/PackagePasswordDialog.h"
#include "platform/core/Exception.h"
#include "platform/core/ResourceModule.h"
#include "platform/core/WindowIcons.h"
#include "platform/core/SetupLog.h"
#include "platform/ui/CentreWindow.h"
#include "resources/resource.h"
#include <climits>
#include <string>

PackagePasswordDialog::~PackagePasswordDialog() {
    HWND window = GetHwnd();
    // IsWindow keeps EndDialog away from a handle whose window is already gone.
    if (window && IsWindow(window)) ::EndDialog(window, IDOK);
}

INT_PTR PackagePasswordDialog::DoModal(HWND owner) {
    return DialogBase::DoModal(GetResourceModule(), IDD_PACKAGE_PASSWORD, owner);
}

bool PackagePasswordDialog::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result,
                                                 DWORD mapId) {
    if (mapId != 0) return false;
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = 0;  // the focus is set here
        return true;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_SHOW_PASSWORD:
            OnShowPassword();
            return true;
        case IDCANCEL:
            cancelled = true;
            EndDialog(IDCANCEL);
            return true;
        case IDOK:
            try {
                OnOk();
            } catch (...) {
                // As before the window layer: a failed OK ends the dialog
                // (the failure itself is presented by the dialog procedure).
                LogIfOn(L"Unexpected failure in the package password dialog");
                // The result is the same as for Cancel, but cancelled is not set here, so the two
                // cases can be told apart.
                EndDialog(IDCANCEL);
                throw;
            }
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

void PackagePasswordDialog::OnInitDialog() {
    HWND window = GetHwnd();
    SetWindowIcons(window, GetResourceModule());
    SetWindowTextW(window, caption);
    CentreWindow(window);
    HWND edit = GetDlgItem(window, IDC_PASSWORD_EDIT);
    // The field's own mask character has to be read before the first toggle, since showing the
    // text replaces it with 0.
    passwordChar_ = static_cast<wchar_t>(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0));
    SetFocus(edit);
}

void PackagePasswordDialog::OnShowPassword() {
    HWND window = GetHwnd();
    HWND edit = GetDlgItem(window, IDC_PASSWORD_EDIT);
    const bool show = SendMessageW(GetDlgItem(window, IDC_SHOW_PASSWORD), BM_GETCHECK, 0, 0) == BST_CHECKED;
    // A mask character of 0 makes the edit control display the text itself; the remembered one
    // hides it again.
    SendMessageW(edit, EM_SETPASSWORDCHAR, show ? 0 : passwordChar_, 0);
    RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    SetFocus(edit);
}

void PackagePasswordDialog::OnOk() {
    // Emptied first, so a failure below does not leave the text of an earlier run.
    password.Empty();
    if (HWND edit = GetDlgItem(GetHwnd(), IDC_PASSWORD_EDIT)) {
        const int length = GetWindowTextLengthW(edit);
        // INT_MAX is refused because length + 1, passed below as an int, would overflow.
        if (length < 0 || length == INT_MAX) TW_THROW(L"Invalid argument: password text length");
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        // The count passed includes the terminating null, the one returned does not: 8 characters
        // need a buffer of 9 and give 8. Zero means an empty field or a failed read; both leave
        // password empty and still end with OK.
        const int read = GetWindowTextW(edit, &text[0], length + 1);
        password = RcString(text.c_str(), read > 0 ? read : 0);
        // The copy in the buffer is not left behind.
        SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    }
    EndDialog(IDOK);
}
