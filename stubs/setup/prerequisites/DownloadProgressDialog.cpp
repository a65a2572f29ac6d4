/*
 * Runs a download batch on a worker thread while a modal dialog shows it. Show opens the dialog,
 * whose initialisation starts the worker; the worker's Progress calls become posted messages that
 * move the bar and the taskbar button on the dialog's thread. The item text travels beside the
 * messages under a mutex, and cancelling is an atomic flag that the worker reads. The dialog ends
 * through kEnd after the last item, or through Cancel once the worker's handle is signalled, and
 * Show waits for the worker before it returns.
 */
#include "stubs/setup/prerequisites/DownloadProgressDialog.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/FileUtil.h"
#include "platform/core/ResourceModule.h"
#include "platform/core/StringUtil.h"
#include "platform/core/UserMessages.h"
#include "platform/core/WindowIcons.h"
#include "platform/ui/CentreWindow.h"
#include "resources/resource.h"
#include "stubs/setup/prerequisites/CredentialsProvider.h"
#include "stubs/setup/prerequisites/DownloadBatch.h"
#include "stubs/setup/prerequisites/TaskbarListProgress.h"

#include <commctrl.h>

namespace {

// How often Cancel looks whether the worker has returned.
constexpr UINT kCancelPollMs = 50;

// Climbs from a child to its parent and from any other window to its owner until there is none.
// The taskbar button belongs to that outermost window, not to the owned dialog.
HWND TopLevelOf(HWND window) {
    HWND top = window;
    for (;;) {
        HWND next = (GetWindowLongW(top, GWL_STYLE) & WS_CHILD) ? GetParent(top) : GetWindow(top, GW_OWNER);
        if (!next)
            return top;
        top = next;
    }
}

// Waits for handle while serving the messages sent to this thread (the
// worker may be in a dialog whose owner lives here).
void WaitServingSentMessages(HANDLE handle) {
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE);
        // With one handle, WAIT_OBJECT_0 + 1 means a sent message has arrived. Any other answer,
        // the signalled handle or a failed wait, ends the loop.
        if (woken != WAIT_OBJECT_0 + 1)
            return;
        MSG msg;
        // Peeking is what delivers the waiting sent messages to their window procedures; posted
        // messages stay in the queue.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

DownloadProgressDialog::DownloadProgressDialog(DownloadBatch& batch, const RcString& title, TaskbarFactory taskbar)
    : batch_(batch), title_(title), taskbarFactory_(std::move(taskbar)), progress_(*this) {
    if (!taskbarFactory_)
        taskbarFactory_ = [] { return std::make_unique<TaskbarListProgress>(); };
}

DownloadProgressDialog::~DownloadProgressDialog() {
    // The worker uses this object through its raw pointer, so it must have returned before any
    // member goes away.
    WaitForWorker();
    if (HWND window = window_.load())
        ::EndDialog(window, IDOK);
}

INT_PTR DownloadProgressDialog::Show(HWND owner) {
    // A worker left from an earlier run must be gone before the flag is cleared, or it would miss
    // its order to stop.
    WaitForWorker();
    cancelled_ = false;
    // Loaded before the dialog starts, because the worker reads this text without a lock.
    downloadingText_ = LoadSetupString(IDS_STAGE_DOWNLOADING_PREREQ);
    const INT_PTR result = DoModal(GetResourceModule(), IDD_PROGRESS, owner);
    // The dialog may also have gone another way (its owner destroyed): the
    // worker is then told to stop.
    if (worker_.Get() && WaitForSingleObject(worker_.Get(), 0) == WAIT_TIMEOUT)
        cancelled_ = true;
    WaitForWorker();
    return result;
}

void DownloadProgressDialog::WaitForWorker() {
    if (!worker_.Get())
        return;
    WaitServingSentMessages(worker_.Get());
    worker_.Reset();
}

bool DownloadProgressDialog::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                  LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(window);
        result = TRUE;
        return true;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return true;
        }
        return false;
    case WM_TIMER:
        if (wParam != kCancelTimer)
            return false;
        OnTimer();
        return true;
    case kShowText: {
        // Copied under the lock and shown after it is released, so the worker is not held up by
        // the window. If two items began before this message was served, the later name is shown
        // both times.
        std::wstring text;
        {
            std::lock_guard<std::mutex> hold(textLock_);
            text = pendingText_;
        }
        SetWindowTextW(text_, text.c_str());
        return true;
    }
    case kBegin:
        shownTotal_ = static_cast<int>(lParam);
        SendMessageW(bar_, PBM_SETRANGE32, 0, lParam);
        SendMessageW(bar_, PBM_SETPOS, 0, 0);
        if (taskbar_) {
            taskbar_->SetState(TBPF_NORMAL);
            taskbar_->SetValue(0, static_cast<uint64_t>(shownTotal_));
        }
        return true;
    // The position is absolute, not a step, so each message is right on its own.
    case kPosition:
        SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(lParam), 0);
        if (taskbar_)
            taskbar_->SetValue(static_cast<uint64_t>(lParam), static_cast<uint64_t>(shownTotal_));
        return true;
    case kEnd:
        if (taskbar_)
            taskbar_->SetState(TBPF_NOPROGRESS);
        EndDialog(IDOK);
        return true;
    // Nothing to do here: the end of the worker is read from its thread handle, not from this
    // message.
    case kWorkerDone:
        return true;
    case WM_NCDESTROY:
        KillTimer(window, kCancelTimer);
        // From here on Post drops the worker's messages instead of sending them to a destroyed
        // window.
        window_ = nullptr;
        bar_ = text_ = nullptr;
        taskbar_.reset();  // an apartment object: released on its thread
        return false;
    default:
        return false;
    }
}

void DownloadProgressDialog::OnInitDialog(HWND window) {
    bar_ = GetDlgItem(window, IDC_PROGRESS_BAR);
    text_ = GetDlgItem(window, IDC_PROGRESS_TEXT);
    SetWindowIcons(window, GetResourceModule());
    CentreWindow(window);
    SetWindowTextW(window, title_.GetString());
    SetWindowTextW(text_, LoadSetupString(IDS_PREPARING).GetString());

    taskbar_ = taskbarFactory_();
    if (taskbar_)
        taskbar_->SetWindow(TopLevelOf(window));
    SetForegroundWindow(window);

    // Must be set before the thread starts: Post drops messages while it is null, and for an empty
    // batch the lost message would be the kEnd that closes the dialog.
    window_ = window;
    DWORD id = 0;
    worker_.Reset(CreateThread(nullptr, 0, &DownloadProgressDialog::WorkerMain, this, 0, &id));
    if (!worker_.Get())
        EndDialog(-1);
}

// Raises the flag and tries to end the dialog at once, which works when the worker has already
// stopped after a failed item. Otherwise the timer repeats the test every 50 ms, which keeps the
// dialog's message loop running meanwhile. A second Cancel merely restarts the same timer.
void DownloadProgressDialog::OnCancel() {
    cancelled_ = true;
    if (!OnTimer())
        SetTimer(GetHwnd(), kCancelTimer, kCancelPollMs, nullptr);
}

bool DownloadProgressDialog::OnTimer() {
    // The dialog ends only once the worker has seen the flag and returned.
    if (worker_.Get() && WaitForSingleObject(worker_.Get(), 0) == WAIT_TIMEOUT)
        return false;
    KillTimer(GetHwnd(), kCancelTimer);
    if (taskbar_)
        taskbar_->SetState(TBPF_NOPROGRESS);
    EndDialog(IDCANCEL);
    return true;
}

void DownloadProgressDialog::Post(UINT message, LPARAM value) {
    // The handle is loaded once, so the test and the post use the same value. Posting does not
    // wait for the dialog's thread, which may itself be waiting for the worker.
    if (HWND window = window_.load())
        PostMessageW(window, message, 0, value);
}

DWORD WINAPI DownloadProgressDialog::WorkerMain(void* self) {
    // An exception must not leave a thread function, so it is presented here on the worker.
    try {
        static_cast<DownloadProgressDialog*>(self)->RunBatch();
    }
    TW_CATCH_AND_PRESENT(nullptr)
    static_cast<DownloadProgressDialog*>(self)->Post(kWorkerDone);
    return 0;
}

void DownloadProgressDialog::RunBatch() {
    batch_.Progress = &progress_;
    batch_.Credentials = &GetSetupCredentialsProvider();
    // Sets the item count before the first fetch, since End compares against it. With three items
    // the third End posts kEnd; a batch that stops earlier leaves the dialog to Cancel.
    progress_.SetRange(static_cast<int>(batch_.Items.size()), 0);
    for (size_t i = 0; i < batch_.Items.size() && !cancelled_; ++i) {
        if (batch_.Fetch(i) != kFetchSucceeded)
            break;
    }
}

void DownloadProgressDialog::Progress::SetRange(int count, int) {
    owner_.itemCount_ = count;
    owner_.finishedItems_ = 0;
    // An empty batch has nothing whose end could close the dialog.
    if (count == 0)
        owner_.Post(kEnd);
}

void DownloadProgressDialog::Progress::Begin(int, int total, const wchar_t* name) {
    // The name may be null, as it is for a local copy; the text is then formatted with an empty
    // file name.
    const RcString file = FileUtil::GetFileNamePart(name ? name : L"");
    {
        std::lock_guard<std::mutex> hold(owner_.textLock_);
        owner_.pendingText_ = StringUtil::Format(owner_.downloadingText_.GetString(), file.GetString());
    }
    // Posted after the text is stored, so the dialog finds the new text when it serves the
    // message.
    owner_.Post(kShowText);
    owner_.total_ = total;
    owner_.position_ = 0;
    owner_.Post(kBegin, total);
}

void DownloadProgressDialog::Progress::Step(int units) {
    // Units are relative: steps of 10 and 15 post the positions 10 and 25. Begin sets the sum back
    // to 0 for the next item.
    owner_.position_ += units;
    owner_.Post(kPosition, owner_.position_);
}

void DownloadProgressDialog::Progress::End(int, int) {
    ++owner_.finishedItems_;
    if (owner_.finishedItems_ >= owner_.itemCount_)
        owner_.Post(kEnd);
}

int DownloadProgressDialog::Progress::OnError(const wchar_t* subject, int code, void* context) {
    return errors_.OnError(subject, code, context);
}
