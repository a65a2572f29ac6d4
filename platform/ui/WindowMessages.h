#pragma once
// Message numbers of the window layer and of the native UI: reflected
// notifications, the forwarded-message protocol and the private messages of
// the dialog window. Every private number the UI uses is named here.
#include <windows.h>

// A message offered to a child window with the original MSG* in lParam;
// an answer of 1 means the child took it.
#ifndef WM_FORWARDMSG
#define WM_FORWARDMSG 0x037F
#endif

// A notification reflected to the child window that sent it arrives as
// OCM_BASE + the original message, with the original wParam and lParam.
// The macros are spelt as in olectl.h so that both headers may be included.
#ifndef OCM__BASE
#define OCM__BASE (WM_USER+0x1c00)
#endif
constexpr UINT OCM_BASE = 0x2000;
static_assert(OCM_BASE == OCM__BASE, "reflection base");
#ifndef OCM_COMMAND
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_CTLCOLORBTN (OCM__BASE + WM_CTLCOLORBTN)
#define OCM_CTLCOLOREDIT (OCM__BASE + WM_CTLCOLOREDIT)
#define OCM_CTLCOLORDLG (OCM__BASE + WM_CTLCOLORDLG)
#define OCM_CTLCOLORLISTBOX (OCM__BASE + WM_CTLCOLORLISTBOX)
#define OCM_CTLCOLORMSGBOX (OCM__BASE + WM_CTLCOLORMSGBOX)
#define OCM_CTLCOLORSCROLLBAR (OCM__BASE + WM_CTLCOLORSCROLLBAR)
#define OCM_CTLCOLORSTATIC (OCM__BASE + WM_CTLCOLORSTATIC)
#define OCM_DRAWITEM (OCM__BASE + WM_DRAWITEM)
#define OCM_MEASUREITEM (OCM__BASE + WM_MEASUREITEM)
#define OCM_DELETEITEM (OCM__BASE + WM_DELETEITEM)
#define OCM_VKEYTOITEM (OCM__BASE + WM_VKEYTOITEM)
#define OCM_CHARTOITEM (OCM__BASE + WM_CHARTOITEM)
#define OCM_COMPAREITEM (OCM__BASE + WM_COMPAREITEM)
#define OCM_HSCROLL (OCM__BASE + WM_HSCROLL)
#define OCM_VSCROLL (OCM__BASE + WM_VSCROLL)
#define OCM_PARENTNOTIFY (OCM__BASE + WM_PARENTNOTIFY)
#define OCM_NOTIFY (OCM__BASE + WM_NOTIFY)
#endif

// The private messages of the native UI's dialog window (WM_USER + n).
enum PrivateMessage : UINT {
    // wParam: dialog name (const wchar_t*). Sent; shows the dialog in the host; answers 1.
    kMsgShowDialog = WM_USER + 500,
    // wParam: dialog name kept valid by the sender. Posted to the owner of the new dialog.
    kMsgSpawnDialog = WM_USER + 501,
    // Posted to the window named by TwDestroyModal's value: ends that dialog.
    kMsgEndDialog = WM_USER + 502,
    // wParam: 0 or 1. Posted to the host: enables or disables the Cancel control.
    kMsgEnableCancel = WM_USER + 503,
    // Posted: the controls reload their properties (TwDdxLoad).
    kMsgDdxLoad = WM_USER + 504,
    // wParam: const MessageBoxRequest*. Sent; answers the message box result.
    kMsgMessageBox = WM_USER + 505,
    // wParam: exit code. Sent to the host: destroys it and posts WM_QUIT.
    kMsgQuit = WM_USER + 506,
    // Posted by the window itself when the costs changed: starts the disk-space watch; answers 1.
    kMsgStartDiskSpaceTracking = WM_USER + 507,
    // wParam: command id. Sent to a control's window when its accelerator fires.
    kMsgAcceleratorCommand = WM_USER + 666,
};

// The wParam of kMsgMessageBox.
struct MessageBoxRequest {
    UINT type;  // MB_* flags
    const wchar_t* text;
    const wchar_t* caption;
};
