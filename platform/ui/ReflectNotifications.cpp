/*
 * Turns a message that a control sent to its parent back into one for the control.
 * ReflectNotifications runs on the parent's side: it filters by message, finds the sending child
 * from the parameters and sends it the shifted message. DefaultReflectionHandler runs on the
 * control's side and undoes the shift for whatever the control left unhandled. Both share
 * IsReflectable, so they agree on the set of messages.
 */
#include "platform/ui/ReflectNotifications.h"

#include "platform/ui/WindowMessages.h"

namespace {

// The child that sent message, or null when it names none.
HWND Sender(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // lParam 0: a menu or an accelerator.
        return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
        // The header is read through the pointer, so lParam must point to a live NMHDR whenever it
        // is not 0.
        return lParam ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_PARENTNOTIFY:
        // The mouse events carry a point, not a window.
        switch (LOWORD(wParam)) {
        case WM_CREATE:
        case WM_DESTROY:
            return reinterpret_cast<HWND>(lParam);
        default:
            return nullptr;
        }
    case WM_DRAWITEM:
        // wParam 0: a menu item.
        return wParam && lParam ? reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_MEASUREITEM:
        // MEASUREITEMSTRUCT has no window handle, so the control is looked up by its id; an id
        // that matches no child gives null and the message is not reflected.
        return wParam && lParam ? GetDlgItem(parent, static_cast<int>(reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID))
                                : nullptr;
    case WM_COMPAREITEM:
        return wParam && lParam ? reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_DELETEITEM:
        return wParam && lParam ? reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
        // lParam 0: the window's own scroll bar.
        return reinterpret_cast<HWND>(lParam);
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<HWND>(lParam);
    default:
        return nullptr;
    }
}

// A message added here also needs a case in Sender, whose default answers null and so stops the
// reflection.
bool IsReflectable(UINT message) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool ReflectNotifications(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (!IsReflectable(message))
        return false;
    HWND child = Sender(parent, message, wParam, lParam);
    // The parent itself is never its own sender: that would loop.
    if (!child || child == parent || !IsWindow(child))
        return false;
    // The send is synchronous: structures behind lParam stay valid for the child, and what it
    // writes into them reaches the original sender.
    result = SendMessageW(child, OCM_BASE + message, wParam, lParam);
    return true;
}

bool DefaultReflectionHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The range is tested first because the unsigned subtraction would wrap for a message below
    // OCM_BASE.
    if (message < OCM_BASE || !IsReflectable(message - OCM_BASE))
        return false;
    result = DefWindowProcW(window, message - OCM_BASE, wParam, lParam);
    return true;
}
