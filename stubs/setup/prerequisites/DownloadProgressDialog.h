#pragma once
// The modal download dialog (template 216: text 1034, bar 1035, Cancel): runs
// the items of a download batch one after the other on its own worker thread
// and shows each download. The dialog ends with 1 once every item is in; a
// failed item stops the worker and leaves the dialog open until Cancel, which
// ends it with 2 only after the worker has returned. The worker reaches the
// window through posted messages only.
#include "platform/core/Holders.h"
#include "platform/core/RcString.h"
#include "platform/ui/DialogBase.h"
#include "stubs/setup/prerequisites/DownloadErrorCallback.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include "stubs/setup/prerequisites/IProgressTaskbar.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class DownloadBatch;

class DownloadProgressDialog : public DialogBase {
public:
    // Makes the taskbar object on the dialog's thread, when the dialog starts.
    using TaskbarFactory = std::function<std::unique_ptr<IProgressTaskbar>()>;

    // batch is borrowed; its Progress and Credentials are set by the worker.
    // taskbar: null for the real taskbar button.
    DownloadProgressDialog(DownloadBatch& batch, const RcString& title, TaskbarFactory taskbar = nullptr);
    // Waits for a worker still running.
    ~DownloadProgressDialog() override;

    // Shows the dialog owned by owner and runs the batch: 1 when every item
    // was fetched, 2 after Cancel, -1 when the dialog could not be made. The
    // worker has ended when it returns. May be called again (a retry).
    INT_PTR Show(HWND owner);

    bool IsCancelled() const { return cancelled_; }
    // The shown window, or null; readable from any thread.
    HWND GetWindow() const { return window_.load(); }

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    enum Message : UINT {
        kShowText = WM_APP + 0x71,  // the pending text
        kBegin,                     // lParam: the item's total
        kPosition,                  // lParam: the bar's position
        kEnd,                       // all items are in
        kWorkerDone,
    };
    static constexpr UINT_PTR kCancelTimer = 1;

    // The batch's progress: runs on the worker thread.
    class Progress : public IBootstrapperProgress {
    public:
        explicit Progress(DownloadProgressDialog& owner) : owner_(owner) {}
        void SetRange(int count, int) override;
        void Begin(int flag, int total, const wchar_t* name) override;
        void End(int ok, int) override;
        void Step(int units) override;
        bool IsCancelled() override { return owner_.cancelled_; }
        int OnError(const wchar_t* subject, int code, void* context) override;

    private:
        DownloadProgressDialog& owner_;
        DownloadErrorCallback errors_;
    };

    void OnInitDialog(HWND window);
    void OnCancel();
    // Ends the dialog with 2 once the worker has returned; false before.
    bool OnTimer();
    void Post(UINT message, LPARAM value = 0);
    void WaitForWorker();
    static DWORD WINAPI WorkerMain(void* self);
    void RunBatch();

    DownloadBatch& batch_;
    RcString title_;
    TaskbarFactory taskbarFactory_;
    std::unique_ptr<IProgressTaskbar> taskbar_;
    Progress progress_;
    std::atomic<HWND> window_{nullptr};
    HWND bar_ = nullptr;
    HWND text_ = nullptr;
    std::atomic<bool> cancelled_{false};
    ScopedHandle worker_;
    RcString downloadingText_;

    // The worker's counters.
    int itemCount_ = 0;
    int finishedItems_ = 0;
    int total_ = 0;
    int position_ = 0;
    // The dialog thread's copy of the current total, for the taskbar.
    int shownTotal_ = 0;

    std::mutex textLock_;
    std::wstring pendingText_;
};
