#pragma once
// The modal question for a user name and password: dialog 225 of the current
// resource module, titled "Connect to <name>" (string 245) with the message
// of string 246 naming the host and the realm. The name is the proxy host
// when one is set, else the URL's host. Ok stays disabled while the user name
// is empty. The dialog has a sizing border; its controls follow the size.
// What was typed lives only in memory.
#include "platform/core/RcString.h"
#include "platform/ui/DialogBase.h"
#include <windows.h>
#include <vector>

class CredentialsDialog : public DialogBase {
public:
    CredentialsDialog() = default;
    CredentialsDialog(const CredentialsDialog&) = delete;
    CredentialsDialog& operator=(const CredentialsDialog&) = delete;

    // Runs the dialog, owned by owner (may be null). IDOK after Ok (the
    // outputs below are filled), IDCANCEL after Cancel, Escape or the close
    // box, 0 or -1 when it could not be made.
    INT_PTR DoModal(HWND owner);

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Set before DoModal.
    RcString urlHostName;
    RcString realm;
    RcString proxyHost;
    // After Ok.
    RcString userName;
    RcString password;
    bool remember = false;

private:
    struct Placement {
        HWND control;
        unsigned flags;  // how it follows the size
        RECT rect;       // in client coordinates at the first layout
    };

    void OnInitDialog();
    void OnOk();
    void OnSize(int width, int height);
    void UpdateOkButton();

    std::vector<Placement> placements_;
    SIZE initialClient_ = {};
    SIZE minimumWindow_ = {};
};
