#pragma once
// The modal question for the password of an AES-protected package: dialog
// 2000 of the current resource module (caption, a password field, "Show
// password", OK and Cancel). The password lives only in memory; it is never
// logged or stored.
#include "platform/core/RcString.h"
#include "platform/ui/DialogBase.h"
#include <windows.h>

class PackagePasswordDialog : public DialogBase {
public:
    PackagePasswordDialog() = default;
    // Ends a dialog that still exists with the result 1.
    ~PackagePasswordDialog() override;
    PackagePasswordDialog(const PackagePasswordDialog&) = delete;
    PackagePasswordDialog& operator=(const PackagePasswordDialog&) = delete;

    // Runs the dialog modally, owned by owner (may be null). Returns the
    // dialog result: 1 OK, 2 Cancel, 0 or -1 when it could not be created
    // (password empty, cancelled false then).
    INT_PTR DoModal(HWND owner);

    // The dialog's message handler: true when the message was handled (result
    // holds the answer). A non-zero mapId handles nothing.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId);
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        return ProcessWindowMessage(window, message, wParam, lParam, result, 0);
    }

    HWND GetWindow() const { return GetHwnd(); }

    // Set by the caller before DoModal: the window title.
    RcString caption;
    // After DoModal: the text entered when OK was pressed.
    RcString password;
    // After DoModal: Cancel, Escape or the close box.
    bool cancelled = false;

private:
    void OnInitDialog();
    void OnShowPassword();
    void OnOk();

    wchar_t passwordChar_ = 0;
};
