#pragma once
// The modeless "Preparing..." window (dialog 201 of the current resource
// module): a text and an optional Skip button. It belongs to the thread that
// shows it; only CloseWindowSafely may be called from another thread, and it
// needs the owning thread to pump messages.
#include "platform/core/RcString.h"
#include "platform/ui/DialogBase.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"

#include <windows.h>
#include <atomic>

class PreparingWindow : public DialogBase, public IBootstrapperProgress {
public:
    // Private messages of the window.
    enum Message : UINT {
        kCloseMessage = WM_USER + 1,  // destroy the window (from another thread)
    };
    enum Item : int {
        kTextItem = 1001,
        kSkipItem = 2,
    };

    PreparingWindow() = default;
    // Destroys the window when it is still there (on its own thread only).
    ~PreparingWindow() override;
    PreparingWindow(const PreparingWindow&) = delete;
    PreparingWindow& operator=(const PreparingWindow&) = delete;

    // Creates the window on the calling thread (owner: its active window), or
    // lays it out again when shown. Sets title, text and, with a non-empty
    // buttonText, the Skip button's text. False when the dialog could not be
    // made; the window then still counts as shown and closing it is harmless.
    bool Show(const RcString& title, const RcString& text, bool skipAllowed, const RcString& buttonText);
    // Destroys the window at once on its own thread; from another thread asks
    // the owning thread and returns once the window is gone, handling the
    // messages sent to the calling thread's own windows meanwhile.
    void CloseWindowSafely();

    bool IsShown() const { return shown_; }
    bool IsSkipPressed() const { return skipPressed_; }
    HWND GetHandle() const { return GetHwnd(); }
    DWORD GetThreadId() const { return threadId_; }

    // IBootstrapperProgress: End hides the window; everything else does nothing.
    void End(int ok, int reserved) override;

    // The window's message handler; false leaves the message to the dialog manager.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnInitDialog();
    void Layout();
    void CentreOnOwner();

    std::atomic<bool> shown_{false};
    HWND owner_ = nullptr;
    bool skipAllowed_ = false;
    std::atomic<bool> skipPressed_{false};
    int textRight_ = -1;  // client coordinates of the dialog, from the first layout
    DWORD threadId_ = 0;
};
