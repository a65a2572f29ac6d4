#pragma once
// The window layer's dialog: one object attached to one dialog made by the
// dialog manager from a template, a resource (module + id) or one in memory
// (see platform/core/DialogTemplateWriter.h), modeless or modal. The object
// lives in DWLP_USER from WM_INITDIALOG on; the messages before it (WM_SETFONT
// and the creation messages) get the dialog manager's default handling.
//
// The message map answers like a window's: true and a result. The dialog
// procedure hands the result back directly for the messages whose dialog
// procedure answer is the value itself (IsDirectlyAnswered), and through
// DWLP_MSGRESULT for every other handled message; unhandled messages go to
// the dialog manager. A handler that throws is presented with the dialog as
// owner and counts as handled with 0.
//
// Lifetime as in WindowBase: the destructor gives the window back (clears
// DWLP_USER) but leaves it alive; WM_NCDESTROY detaches the object;
// OnFinalMessage runs once the outermost message has returned.
#include <windows.h>
#include <atomic>

class DialogBase {
public:
    DialogBase() = default;
    virtual ~DialogBase();
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;

    // The attached dialog, or null. May be read from any thread.
    HWND GetHwnd() const { return hwnd_; }
    operator HWND() const { return hwnd_; }

    // Modeless dialog of template resource id in module, owned by owner (may
    // be null). The window, or null when the object is already attached or the
    // dialog cannot be made (the last error tells why).
    HWND Create(HINSTANCE module, UINT templateId, HWND owner);
    // The same from a template in memory; module is the dialog's instance.
    HWND Create(const DLGTEMPLATE* dialogTemplate, HWND owner, HINSTANCE module = nullptr);
    // Modal dialog: returns the EndDialog result, or -1 (0 for an invalid
    // owner, as DialogBoxParamW) when it could not be made or the object is
    // already attached.
    INT_PTR DoModal(HINSTANCE module, UINT templateId, HWND owner);
    INT_PTR DoModal(const DLGTEMPLATE* dialogTemplate, HWND owner, HINSTANCE module = nullptr);

    // EndDialog of the attached dialog (a modeless one is hidden, not
    // destroyed); false when there is none.
    bool EndDialog(INT_PTR result);
    // DestroyWindow of the attached dialog; false when there is none.
    bool DestroyWindow();
    // True while the attached dialog runs in DoModal.
    bool IsModal() const { return modal_; }

    // The message map: true when handled, the answer in result.
    virtual bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) = 0;
    // Called once after WM_NCDESTROY was handled and every nested message of
    // the dialog has returned. The object is already detached; it may delete
    // itself here.
    virtual void OnFinalMessage(HWND window) {}

    // The messages that a dialog procedure answers with the value itself:
    // WM_INITDIALOG, WM_CTLCOLOR*, WM_COMPAREITEM, WM_VKEYTOITEM,
    // WM_CHARTOITEM, WM_QUERYDRAGICON.
    static bool IsDirectlyAnswered(UINT message);

protected:
    // The message being handled now (valid inside ProcessWindowMessage).
    const MSG* GetCurrentMessage() const { return frames_ ? &frames_->message : nullptr; }

private:
    struct Frame {
        Frame* outer;
        MSG message;
        bool objectDeleted;  // set by the destructor
    };

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Detach();
    bool CanAttach();

    std::atomic<HWND> hwnd_{nullptr};
    bool creatingModal_ = false;  // the kind of the dialog being made
    bool modal_ = false;
    int depth_ = 0;
    bool finalPending_ = false;
    Frame* frames_ = nullptr;
};
