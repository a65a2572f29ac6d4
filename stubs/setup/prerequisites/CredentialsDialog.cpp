/*
 * Shows a resizable modal prompt and copies what was typed into public fields when Ok is accepted.
 * WM_INITDIALOG fills the texts and records each child's rectangle, the client size and the window
 * size; later WM_SIZE messages place the children from that record, and WM_GETMINMAXINFO uses the
 * window size as the lower limit. Edits of the user name switch Ok on or off, and the output
 * fields are read from the controls just before the dialog ends.
 */
#include "stubs/setup/prerequisites/CredentialsDialog.h"

#include "platform/core/Exception.h"
#include "platform/core/ResourceModule.h"
#include "platform/core/WindowIcons.h"
#include "resources/resource.h"

#include <climits>
#include <string>

namespace {

// Flags combine: a control with kStretchX | kMoveY widens with the dialog and also slides down
// with its bottom edge.
enum Anchor : unsigned {
    kStretchX = 1,  // the right edge follows the dialog's width
    kMoveX = 2,     // the whole control follows the dialog's right edge
    kMoveY = 4,     // the whole control follows the dialog's bottom edge
    kStretchY = 8,
};

struct AnchorRow {
    int id;
    unsigned flags;
};

const AnchorRow kAnchors[] = {
    {IDC_CREDENTIALS_MESSAGE, kStretchX | kStretchY},
    {IDC_CREDENTIALS_USER, kStretchX | kMoveY},
    {IDC_CREDENTIALS_PASSWORD, kStretchX | kMoveY},
    {IDC_CREDENTIALS_REMEMBER, kMoveY},
    {IDOK, kMoveX | kMoveY},
    {IDCANCEL, kMoveX | kMoveY},
};

// Controls not listed (the labels) keep their place beside their edit.
unsigned AnchorOf(int id) {
    for (const AnchorRow& row : kAnchors) {
        if (row.id == id) return row.flags;
    }
    return kMoveY;
}

RcString ReadText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    // INT_MAX is refused because length + 1 below would overflow.
    if (length < 0 || length == INT_MAX) TW_THROW(L"Invalid argument: text length");
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int read = GetWindowTextW(control, &text[0], length + 1);
    RcString value(text.c_str(), read > 0 ? read : 0);
    // The working buffer may hold the password, so it is wiped before its memory is freed; the
    // returned copy is the caller's.
    SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    return value;
}

void CentreWindow(HWND window) {
    RECT own = {};
    GetWindowRect(window, &own);
    RECT area = {};
    HWND owner = GetWindow(window, GW_OWNER);
    // A hidden or minimised owner has no useful rectangle, so the monitor's work area is used
    // instead.
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &area);
    } else {
        MONITORINFO info = {};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return;
        area = info.rcWork;
    }
    // With an area from 0 to 1920 and a window 400 wide, x is 0 + (1920 - 400) / 2 = 760.
    const int x = area.left + ((area.right - area.left) - (own.right - own.left)) / 2;
    const int y = area.top + ((area.bottom - area.top) - (own.bottom - own.top)) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

INT_PTR CredentialsDialog::DoModal(HWND owner) {
    return DialogBase::DoModal(GetResourceModule(), IDD_CREDENTIALS, owner);
}

bool CredentialsDialog::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = 0;  // the focus is set here
        return true;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return true;
    case WM_GETMINMAXINFO:
        // This message also arrives while the window is being created, before OnInitDialog has
        // measured it; the zero size then leaves the system's limits alone.
        if (minimumWindow_.cx > 0) {
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = minimumWindow_.cx;
            info->ptMinTrackSize.y = minimumWindow_.cy;
        }
        return true;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_CREDENTIALS_USER:
            if (HIWORD(wParam) != EN_CHANGE) return false;
            UpdateOkButton();
            return true;
        case IDOK:
            // Enter with an empty name reaches here although Ok is disabled.
            if (IsWindowEnabled(GetDlgItem(GetHwnd(), IDOK))) OnOk();
            return true;
        case IDCANCEL:
            EndDialog(IDCANCEL);
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

void CredentialsDialog::OnInitDialog() {
    HWND window = GetHwnd();
    SetWindowIcons(window, GetResourceModule());
    const RcString name = proxyHost.IsEmpty() ? urlHostName : proxyHost;
    RcString title;
    title.Format(static_cast<UINT>(IDS_CREDENTIALS_TITLE), name.GetString());
    SetWindowTextW(window, title);
    RcString text;
    text.Format(static_cast<UINT>(IDS_CREDENTIALS_MESSAGE), name.GetString(), realm.GetString());
    SetDlgItemTextW(window, IDC_CREDENTIALS_MESSAGE, text);
    EnableWindow(GetDlgItem(window, IDOK), FALSE);

    RECT client = {};
    GetClientRect(window, &client);
    initialClient_ = {client.right, client.bottom};
    RECT frame = {};
    GetWindowRect(window, &frame);
    minimumWindow_ = {frame.right - frame.left, frame.bottom - frame.top};
    placements_.clear();
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect = {};
        GetWindowRect(child, &rect);
        // Two points are mapped as one rectangle, from screen to client coordinates, the space in
        // which DeferWindowPos places children.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        placements_.push_back({child, AnchorOf(GetDlgCtrlID(child)), rect});
    }
    CentreWindow(window);
    SetFocus(GetDlgItem(window, IDC_CREDENTIALS_USER));
}

void CredentialsDialog::UpdateOkButton() {
    HWND window = GetHwnd();
    const bool hasName = GetWindowTextLengthW(GetDlgItem(window, IDC_CREDENTIALS_USER)) > 0;
    EnableWindow(GetDlgItem(window, IDOK), hasName ? TRUE : FALSE);
}

void CredentialsDialog::OnOk() {
    HWND window = GetHwnd();
    userName = ReadText(GetDlgItem(window, IDC_CREDENTIALS_USER));
    password = ReadText(GetDlgItem(window, IDC_CREDENTIALS_PASSWORD));
    remember = IsDlgButtonChecked(window, IDC_CREDENTIALS_REMEMBER) == BST_CHECKED;
    EndDialog(IDOK);
}

void CredentialsDialog::OnSize(int width, int height) {
    // WM_SIZE can come before OnInitDialog has recorded anything, and a minimised window reports a
    // zero size; neither may lay out the controls.
    if (placements_.empty() || width <= 0 || height <= 0) return;
    // Offsets are taken from the first layout, not the last one, so repeated resizing does not
    // accumulate errors. Growing from 300 x 150 to 340 x 170 gives dx 40 and dy 20: Ok moves by
    // both, the password edit moves down 20 and widens by 40.
    const int dx = width - initialClient_.cx;
    const int dy = height - initialClient_.cy;
    HDWP batch = BeginDeferWindowPos(static_cast<int>(placements_.size()));
    for (const Placement& placement : placements_) {
        RECT rect = placement.rect;
        if (placement.flags & kMoveX) OffsetRect(&rect, dx, 0);
        if (placement.flags & kMoveY) OffsetRect(&rect, 0, dy);
        if (placement.flags & kStretchX) rect.right += dx;
        if (placement.flags & kStretchY) rect.bottom += dy;
        const UINT how = SWP_NOZORDER | SWP_NOACTIVATE;
        // A null batch, from BeginDeferWindowPos or a failed DeferWindowPos, sends the remaining
        // controls through SetWindowPos one by one.
        if (batch)
            batch = DeferWindowPos(batch, placement.control, nullptr, rect.left, rect.top, rect.right - rect.left,
                                   rect.bottom - rect.top, how);
        else
            SetWindowPos(placement.control, nullptr, rect.left, rect.top, rect.right - rect.left,
                         rect.bottom - rect.top, how);
    }
    if (batch) EndDeferWindowPos(batch);
    InvalidateRect(GetHwnd(), nullptr, TRUE);
}
