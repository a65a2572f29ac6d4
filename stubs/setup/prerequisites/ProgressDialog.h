#pragma once
// The setup's modal progress dialog (template 216: text 1034, bar 1035,
// Cancel): the byte progress of payload extraction, the item progress of JAR
// unpacking and the free-space question. Signal and ShowModal run the dialog
// on the calling thread; the other operations come from a worker thread and
// reach the window only through a queue that the window's timer applies and
// a posted end message, so a call after the window has gone changes nothing. Each Signal or ShowModal shows a new window from
// the same object; while the setup's UI is not shown (IsUiShown) they only
// set the ready event and the object works windowless.
#include "platform/core/RcString.h"
#include "platform/ui/DialogBase.h"
#include "stubs/setup/bootstrapper/ExtractionInterfaces.h"
#include "stubs/setup/prerequisites/IItemProgress.h"
#include "stubs/setup/prerequisites/IProgressTaskbar.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ProgressDialog : public DialogBase, public IByteProgress, public IItemProgress, public IDiskSpaceCheck {
public:
    // Makes the taskbar object on the dialog's thread, when the dialog starts.
    using TaskbarFactory = std::function<std::unique_ptr<IProgressTaskbar>()>;

    // title: the "Preparing..." window's title (asked at each showing).
    // taskbar: null for the real taskbar button.
    explicit ProgressDialog(std::function<RcString()> title, TaskbarFactory taskbar = nullptr);
    // Ends a dialog still shown with result 1.
    ~ProgressDialog() override;
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    // IByteProgress.
    void Begin(uint64_t total) override;
    void SetCancelAllowed(bool allowed) override { noCancel_ = !allowed; }
    void Signal() override;
    void Finish() override;
    void SetSignalEvent(HANDLE event) override { readyEvent_ = event; }
    void ReportFile(const wchar_t* name, uint64_t size) override;
    void SetOverrideText(const wchar_t* text) override;
    void BeginItem(uint64_t size) override;
    bool Update(uint64_t doneInItem) override;
    bool IsCancelled() override { return cancelled_; }

    // IItemProgress (SetCancelAllowed and IsCancelled are shared).
    void ShowModal() override;
    void SetIndeterminate() override;
    void SetRange(int count) override;
    void Close() override;
    void SetFileText(const wchar_t* path) override;
    void Step() override;
    void SetReadyEvent(HANDLE event) override { readyEvent_ = event; }

    // IDiskSpaceCheck: the setup's free-space question.
    bool CheckSpace(const wchar_t* folder, uint64_t bytes) override;

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // The shown window, or null; readable from any thread.
    HWND GetWindow() const { return window_.load(); }
    // The bar's tick size: 1, or 1024 once a total of 2^31 bytes was begun.
    uint32_t GetDivisor() const { return divisor_; }

private:
    enum Message : UINT {
        kEnd = WM_APP + 0x62,  // wParam: the dialog's result
    };
    // What the worker wants shown, applied by the dialog's timer; guarded by lock_.
    struct Pending {
        bool text = false;
        std::wstring shown;
        std::wstring tip;
        bool range = false;
        uint32_t rangeValue = 0;
        bool position = false;
        uint32_t positionValue = 0;
        int taskbarState = -1;  // a TBPFLAG, or -1 for none
        bool taskbarValue = false;
        uint64_t taskbarDone = 0;
        uint64_t taskbarTotal = 0;
    };

    void Show();
    void OnInitDialog(HWND window);
    void OnCancel();
    void ApplyPending();
    // Queues a change for the window's next timer tick.
    void Queue(const std::function<void(Pending&)>& change);
    void PostEnd(INT_PTR result);
    void SetShownText(const std::wstring& text);
    static LRESULT CALLBACK StaticSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR data);

    std::function<RcString()> title_;
    TaskbarFactory taskbarFactory_;
    std::unique_ptr<IProgressTaskbar> taskbar_;
    std::atomic<HWND> window_{nullptr};
    HWND bar_ = nullptr;
    HWND text_ = nullptr;
    HWND tooltip_ = nullptr;
    std::wstring tooltipText_;  // the dialog thread's copy
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> noCancel_{false};
    bool unpacking_ = false;
    HANDLE readyEvent_ = nullptr;

    // The worker's counters.
    uint32_t divisor_ = 1;
    uint32_t range_ = 0;
    uint64_t finishedBytes_ = 0;
    uint64_t currentItem_ = 0;
    int count_ = 0;
    std::wstring overrideText_;
    RcString extractingTo_;
    RcString extractingArchive_;
    RcString unpackingFile_;

    std::mutex lock_;
    Pending pending_;
};
