/*
 * Connects a C++ object to a dialog through the dialog's DWLP_USER slot. The creating calls pass
 * the object as the init parameter, DialogProc stores it at WM_INITDIALOG, and later messages find
 * it there and go through Dispatch to the message map. Each running Dispatch keeps a frame on its
 * stack, linked through frames_, so that a handler may destroy the window or even the object while
 * outer messages are still active.
 */
#include "platform/ui/DialogBase.h"

#include "platform/core/ExceptionPresenter.h"

namespace {

HINSTANCE OrDefault(HINSTANCE module) { return module ? module : GetModuleHandleW(nullptr); }

DialogBase* DialogObject(HWND window) { return reinterpret_cast<DialogBase*>(GetWindowLongPtrW(window, DWLP_USER)); }

}  // namespace

DialogBase::~DialogBase() {
    // Tells every Dispatch still on the stack that its object is gone, so none of them touches a
    // member afterwards.
    for (Frame* frame = frames_; frame; frame = frame->outer)
        frame->objectDeleted = true;
    if (hwnd_)
        Detach();
}

bool DialogBase::CanAttach() {
    if (!hwnd_)
        return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

HWND DialogBase::Create(HINSTANCE module, UINT templateId, HWND owner) {
    if (!CanAttach())
        return nullptr;
    // Must be set before the call: WM_INITDIALOG arrives while the dialog is being made, and
    // DialogProc copies the flag to modal_ there.
    creatingModal_ = false;
    return CreateDialogParamW(OrDefault(module), MAKEINTRESOURCEW(templateId), owner, &DialogProc,
                              reinterpret_cast<LPARAM>(this));
}

HWND DialogBase::Create(const DLGTEMPLATE* dialogTemplate, HWND owner, HINSTANCE module) {
    if (!CanAttach())
        return nullptr;
    creatingModal_ = false;
    return CreateDialogIndirectParamW(OrDefault(module), dialogTemplate, owner, &DialogProc,
                                      reinterpret_cast<LPARAM>(this));
}

INT_PTR DialogBase::DoModal(HINSTANCE module, UINT templateId, HWND owner) {
    if (!CanAttach())
        return -1;
    creatingModal_ = true;
    // The object may be gone when this returns (OnFinalMessage): nothing of
    // it is touched afterwards.
    return DialogBoxParamW(OrDefault(module), MAKEINTRESOURCEW(templateId), owner, &DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR DialogBase::DoModal(const DLGTEMPLATE* dialogTemplate, HWND owner, HINSTANCE module) {
    if (!CanAttach())
        return -1;
    creatingModal_ = true;
    return DialogBoxIndirectParamW(OrDefault(module), dialogTemplate, owner, &DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

bool DialogBase::EndDialog(INT_PTR result) {
    // One read of the atomic handle, so the test and the call use the same value even if it
    // changes in between.
    HWND window = hwnd_;
    return window && ::EndDialog(window, result);
}

bool DialogBase::DestroyWindow() {
    HWND window = hwnd_;
    return window && ::DestroyWindow(window);
}

bool DialogBase::IsDirectlyAnswered(UINT message) {
    switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
        return true;
    default:
        return false;
    }
}

INT_PTR CALLBACK DialogBase::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogBase* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<DialogBase*>(lParam);
        if (self) {
            SetWindowLongPtrW(window, DWLP_USER, lParam);
            self->hwnd_ = window;
            self->modal_ = self->creatingModal_;
        }
    } else {
        self = DialogObject(window);
    }
    // Covers the messages before WM_INITDIALOG and those after Detach has cleared the slot.
    if (!self)
        return FALSE;
    return self->Dispatch(window, message, wParam, lParam);
}

INT_PTR DialogBase::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Frame frame{frames_, MSG{window, message, wParam, lParam, 0, {}}, false};
    frames_ = &frame;
    ++depth_;
    LRESULT result = 0;
    bool handled = true;
    bool failed = true;
    // A C++ exception must not unwind through the dialog manager.
    try {
        handled = ProcessWindowMessage(window, message, wParam, lParam, result);
        failed = false;
    }
    TW_CATCH_AND_PRESENT(window)
    if (failed) {
        handled = true;
        result = 0;
    }

    INT_PTR answer = FALSE;
    if (handled) {
        if (IsDirectlyAnswered(message)) {
            answer = static_cast<INT_PTR>(result);
        } else {
            SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
            answer = TRUE;
        }
    }
    // The handler deleted the object. Only locals may be used from here on, so frames_ and depth_
    // are not restored.
    if (frame.objectDeleted)
        return answer;
    if (message == WM_NCDESTROY && hwnd_ == window) {
        Detach();
        finalPending_ = true;
    }
    frames_ = frame.outer;
    --depth_;
    // If a WM_COMMAND handler destroys the dialog, WM_NCDESTROY is handled at depth 2 and leaves
    // depth 1. OnFinalMessage then waits until WM_COMMAND itself returns and the depth is 0.
    if (depth_ == 0 && finalPending_) {
        finalPending_ = false;
        try {
            OnFinalMessage(window);  // may delete this
        }
        TW_CATCH_AND_PRESENT(nullptr)
    }
    return answer;
}

void DialogBase::Detach() {
    HWND window = hwnd_;
    // The slot is cleared only while it still points to this object, so another object's
    // attachment is not disturbed.
    if (IsWindow(window) && DialogObject(window) == this)
        SetWindowLongPtrW(window, DWLP_USER, 0);
    hwnd_ = nullptr;
    modal_ = false;
}
