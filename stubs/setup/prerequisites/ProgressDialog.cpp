/*
 * Shows a modal dialog on one thread while a worker reports progress to it. The worker's calls
 * update counters and merge their wishes into pending_ under lock_; the dialog's timer takes that
 * record, and ApplyPending moves it to the text, the bar and the taskbar button. The end travels
 * separately as a posted kEnd message, which applies what is still queued before it closes the
 * window. Begin has to precede Signal, because a byte run that opens with range 0 is ended at
 * once. The ready event tells the worker that it may start.
 */
#include "stubs/setup/prerequisites/ProgressDialog.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/ResourceModule.h"
#include "platform/core/StringUtil.h"
#include "platform/core/UserMessages.h"
#include "platform/core/WindowIcons.h"
#include "platform/ui/CentreWindow.h"
#include "resources/resource.h"
#include "stubs/setup/prerequisites/TaskbarListProgress.h"

#include <commctrl.h>

namespace {

// From this total on, progress is counted in units of 1024 bytes, because the bar's 32-bit range
// is signed and ends at 2^31 - 1.
constexpr uint64_t kLargeTotal = 1ull << 31;
constexpr UINT_PTR kTextSubclassId = 1;
constexpr UINT_PTR kApplyTimer = 1;
constexpr UINT kApplyIntervalMs = 30;

// Climbs from child to parent and from owned window to owner until neither exists. The dialog
// itself may be owned, and the taskbar button belongs to the window at the top of that chain.
HWND TopLevelOf(HWND window) {
    HWND top = window;
    for (;;) {
        HWND next = (GetWindowLongW(top, GWL_STYLE) & WS_CHILD) ? GetParent(top) : GetWindow(top, GW_OWNER);
        if (!next)
            return top;
        top = next;
    }
}

}  // namespace

ProgressDialog::ProgressDialog(std::function<RcString()> title, TaskbarFactory taskbar)
    : title_(std::move(title)), taskbarFactory_(std::move(taskbar)) {
    if (!taskbarFactory_)
        taskbarFactory_ = [] { return std::make_unique<TaskbarListProgress>(); };
}

ProgressDialog::~ProgressDialog() {
    if (HWND window = window_.load())
        ::EndDialog(window, IDOK);
    taskbar_.reset();
}

void ProgressDialog::Begin(uint64_t total) {
    finishedBytes_ = 0;
    currentItem_ = 0;
    if (total >= kLargeTotal)
        divisor_ = 1024;  // for the object's life
    // A total of 3 GiB gives 3221225472 / 1024 = 3145728 ticks. As the divisor stays, a later
    // total of 10000 bytes on the same object gives only 9.
    range_ = static_cast<uint32_t>(total / divisor_);
    const uint32_t range = range_;
    Queue([range](Pending& p) {
        p.range = true;
        p.rangeValue = range;
    });
}

void ProgressDialog::Signal() {
    unpacking_ = false;
    Show();
}

void ProgressDialog::ShowModal() {
    unpacking_ = true;
    Show();
}

void ProgressDialog::Show() {
    // Without the setup's UI the object works windowless.
    if (!IsUiShown()) {
        if (readyEvent_)
            SetEvent(readyEvent_);
        return;
    }
    // Loaded before DoModal, which blocks until the dialog ends: the worker formats its texts from
    // these strings while this thread is still inside that call.
    extractingTo_ = LoadSetupString(IDS_EXTRACTING_FILE_TO);
    extractingArchive_ = LoadSetupString(IDS_EXTRACTING_ARCHIVE);
    unpackingFile_ = LoadSetupString(IDS_UNPACKING_FILE);
    const INT_PTR result = DoModal(GetResourceModule(), IDD_PROGRESS, GetActiveWindow());
    // Without a window the worker still must not wait for ever.
    if ((result == -1 || result == 0) && readyEvent_ && !window_.load())
        SetEvent(readyEvent_);
}

// Ends the dialog with IDCANCEL but leaves cancelled_ alone, so the dialog's result does not tell
// whether the user cancelled; IsCancelled does.
void ProgressDialog::Finish() {
    Queue([](Pending& p) { p.taskbarState = TBPF_NOPROGRESS; });
    PostEnd(IDCANCEL);
}

// An override text wins over the name and leaves the tooltip empty. Otherwise an empty name
// selects the general archive text, and a null name changes nothing.
void ProgressDialog::ReportFile(const wchar_t* name, uint64_t) {
    if (!name)
        return;
    std::wstring shown;
    std::wstring tip;
    if (!overrideText_.empty()) {
        shown = overrideText_;
    } else {
        shown = *name ? StringUtil::Format(extractingTo_.GetString(), name) : extractingArchive_.Std();
        tip = shown;
    }
    Queue([&](Pending& p) {
        p.text = true;
        p.shown = shown;
        p.tip = tip;
    });
}

void ProgressDialog::SetOverrideText(const wchar_t* text) { overrideText_ = text ? text : L""; }

void ProgressDialog::BeginItem(uint64_t size) {
    // The previous item is counted in full once the next one begins, whatever its last Update
    // said. After BeginItem(100) and BeginItem(50), Update(20) stands for 120 bytes.
    finishedBytes_ += currentItem_;
    currentItem_ = size;
}

// Returns true when the worker should stop. Reaching the range also ends the dialog, so the last
// Update of a run closes it without a call to Finish.
bool ProgressDialog::Update(uint64_t doneInItem) {
    if (cancelled_)
        return true;
    // Both this and range_ are rounded down, so with a divisor of 1024 the end can be reached up
    // to 1023 bytes before the total.
    const uint64_t position = (finishedBytes_ + doneInItem) / divisor_;
    if (position < range_) {
        const uint32_t at = static_cast<uint32_t>(position);
        const uint32_t range = range_;
        Queue([at, range](Pending& p) {
            p.position = true;
            p.positionValue = at;
            p.taskbarValue = true;
            p.taskbarDone = at;
            p.taskbarTotal = range;
        });
    } else {
        Queue([](Pending& p) { p.taskbarState = TBPF_NOPROGRESS; });
        PostEnd(IDOK);
    }
    return cancelled_;
}

void ProgressDialog::SetIndeterminate() {
    // Only the taskbar button turns busy; the bar in the window keeps its position.
    Queue([](Pending& p) { p.taskbarState = TBPF_INDETERMINATE; });
}

void ProgressDialog::SetRange(int count) {
    count_ = 0;
    range_ = count > 0 ? static_cast<uint32_t>(count) : 0;
    const uint32_t range = range_;
    // One queued change resets everything together, so no timer tick can show the new range with
    // the old position or text. The normal state also takes the taskbar button out of a busy state
    // set earlier.
    Queue([range](Pending& p) {
        p.range = true;
        p.rangeValue = range;
        p.position = true;
        p.positionValue = 0;
        p.text = true;
        p.shown.clear();
        p.tip.clear();
        p.taskbarState = TBPF_NORMAL;
        p.taskbarValue = true;
        p.taskbarDone = 0;
        p.taskbarTotal = range;
    });
}

void ProgressDialog::Close() {
    if (!window_.load())
        return;
    Queue([](Pending& p) { p.taskbarState = TBPF_NOPROGRESS; });
    PostEnd(IDOK);
}

void ProgressDialog::SetFileText(const wchar_t* path) {
    std::wstring file = path ? path : L"";
    // Drops the long-path prefix for display: \\?\C:\lib\a.jar is shown as C:\lib\a.jar.
    if (file.compare(0, 4, L"\\\\?\\") == 0)
        file.erase(0, 4);
    const std::wstring shown = StringUtil::Format(unpackingFile_.GetString(), file.c_str());
    Queue([&](Pending& p) {
        p.text = true;
        p.shown = shown;
        p.tip = shown;
    });
}

void ProgressDialog::Step() {
    ++count_;
    const uint32_t at = static_cast<uint32_t>(count_);
    const uint32_t range = range_;
    Queue([at, range](Pending& p) {
        p.position = true;
        p.positionValue = at;
        p.taskbarValue = true;
        p.taskbarDone = at;
        p.taskbarTotal = range;
    });
    // After SetRange(3) the third Step ends the dialog. The test is for equality, so after
    // SetRange(0) the first Step, which counts 1, does not end it.
    if (at == range) {
        Queue([](Pending& p) { p.taskbarState = TBPF_NOPROGRESS; });
        PostEnd(IDOK);
    }
}

bool ProgressDialog::CheckSpace(const wchar_t* folder, uint64_t bytes) { return PromptForFreeSpace(folder, bytes); }

// Runs change before it returns, so callers may capture locals by reference. It runs with lock_
// held, so change must not call Queue again. Later values overwrite earlier ones: of many updates
// between two ticks only the last is drawn.
void ProgressDialog::Queue(const std::function<void(Pending&)>& change) {
    // Applied by the dialog's timer, not by a message per change: a worker
    // that posts whenever the last change was applied keeps a posted message
    // in the queue all the time, and posted messages come before input and
    // painting, so Cancel and the bar would wait until the worker ends.
    std::lock_guard<std::mutex> hold(lock_);
    change(pending_);
}

// Posting lets the worker go on without waiting and leaves EndDialog to the dialog's own thread.
// Without a window the request is dropped, not kept for the next one.
void ProgressDialog::PostEnd(INT_PTR result) {
    if (HWND window = window_.load())
        PostMessageW(window, kEnd, static_cast<WPARAM>(result), 0);
}

bool ProgressDialog::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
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
        if (wParam != kApplyTimer)
            return false;
        ApplyPending();
        return true;
    case kEnd:
        // Shows what was queued since the last tick; the timer would not get to it once the dialog
        // has ended.
        ApplyPending();
        if (taskbar_)
            taskbar_->SetState(TBPF_NOPROGRESS);
        EndDialog(static_cast<INT_PTR>(wParam));
        return true;
    case WM_NCDESTROY:
        // From here on PostEnd and Close find no window and do nothing.
        window_ = nullptr;
        bar_ = text_ = tooltip_ = nullptr;
        taskbar_.reset();  // an apartment object: released on its thread
        return false;
    default:
        return false;
    }
}

void ProgressDialog::OnInitDialog(HWND window) {
    bar_ = GetDlgItem(window, IDC_PROGRESS_BAR);
    text_ = GetDlgItem(window, IDC_PROGRESS_TEXT);
    SendMessageW(bar_, PBM_SETRANGE32, 0, static_cast<LPARAM>(range_));

    taskbar_ = taskbarFactory_();
    if (taskbar_)
        taskbar_->SetWindow(TopLevelOf(window));

    if (text_) {
        // A static control without SS_NOTIFY lets mouse messages pass through to the dialog, so
        // the subclass would have nothing to relay to the tooltip.
        SetWindowLongW(text_, GWL_STYLE, GetWindowLongW(text_, GWL_STYLE) | SS_NOTIFY);
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, text_, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        if (tooltip_) {
            TOOLINFOW tool = {};
            // The size without the structure's last field, which older common controls also
            // accept.
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.uFlags = TTF_IDISHWND;
            tool.hwnd = text_;
            tool.uId = reinterpret_cast<UINT_PTR>(text_);
            // The tooltip asks for its text each time it needs it. The request goes to text_, the
            // tool's window, and StaticSubclass answers it there.
            tool.lpszText = LPSTR_TEXTCALLBACKW;
            SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
            SendMessageW(tooltip_, TTM_ACTIVATE, TRUE, 0);
            SetWindowSubclass(text_, &ProgressDialog::StaticSubclass, kTextSubclassId,
                              reinterpret_cast<DWORD_PTR>(this));
        }
    }

    SetWindowIcons(window, GetResourceModule());
    CentreWindow(window);
    const RcString title = title_ ? title_() : RcString();
    SetWindowTextW(window, title.GetString());

    // The controls are set only at start. A later SetCancelAllowed does not change them, but
    // OnCancel reads the flag again and refuses or accepts accordingly.
    if (noCancel_) {
        EnableWindow(GetDlgItem(window, IDCANCEL), FALSE);
        EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    }

    // Published only now that the controls exist; PostEnd below needs it. The ApplyPending call
    // shows what was queued before the window existed, such as the range from Begin, without
    // waiting for the first tick.
    window_ = window;
    SetTimer(window, kApplyTimer, kApplyIntervalMs, nullptr);
    ApplyPending();
    // A byte run of nothing has no update that could end it.
    if (!unpacking_ && range_ == 0)
        PostEnd(IDOK);
    // Comes last, so that a worker woken by it finds window_ set and can end the dialog.
    if (readyEvent_)
        SetEvent(readyEvent_);
}

void ProgressDialog::OnCancel() {
    if (noCancel_)
        return;
    // Set before the dialog closes, so the worker's next Update returns true. It is not cleared
    // again: later runs on this object also count as cancelled.
    cancelled_ = true;
    if (taskbar_)
        taskbar_->SetState(TBPF_NOPROGRESS);
    EndDialog(IDCANCEL);
}

void ProgressDialog::ApplyPending() {
    Pending now;
    {
        // The lock covers only the copy and the reset, so the worker is not held up while the
        // window is updated. The reset clears the flags, so a change is applied once.
        std::lock_guard<std::mutex> hold(lock_);
        now = pending_;
        pending_ = Pending();
    }
    if (now.text) {
        SetWindowTextW(text_, now.shown.c_str());
        tooltipText_ = now.tip;
    }
    if (now.range)
        SendMessageW(bar_, PBM_SETRANGE32, 0, static_cast<LPARAM>(now.rangeValue));
    if (now.position)
        SendMessageW(bar_, PBM_SETPOS, now.positionValue, 0);
    // The value first: a state queued with it (the end's "no progress", a
    // busy state) is the later wish.
    if (taskbar_) {
        if (now.taskbarValue)
            taskbar_->SetValue(now.taskbarDone, now.taskbarTotal);
        if (now.taskbarState >= 0)
            taskbar_->SetState(static_cast<TBPFLAG>(now.taskbarState));
    }
}

LRESULT CALLBACK ProgressDialog::StaticSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                UINT_PTR id, DWORD_PTR data) {
    try {
        auto* self = reinterpret_cast<ProgressDialog*>(data);
        if (message >= WM_MOUSEMOVE && message <= WM_XBUTTONDBLCLK && self->tooltip_) {
            MSG relayed = {window, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
            SendMessageW(self->tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
        } else if (message == WM_NOTIFY) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            if (info->hdr.code == TTN_GETDISPINFOW) {
                // The tooltip reads this pointer after the return, so it must point to a member
                // and not to a local. ApplyPending changes the member on this same thread.
                info->lpszText = const_cast<wchar_t*>(self->tooltipText_.c_str());
                return 0;
            }
        } else if (message == WM_NCDESTROY) {
            if (self->tooltip_)
                ::DestroyWindow(self->tooltip_);
            self->tooltip_ = nullptr;
            RemoveWindowSubclass(window, &ProgressDialog::StaticSubclass, id);
        }
    }
    TW_CATCH_AND_PRESENT(nullptr)
    return DefSubclassProc(window, message, wParam, lParam);
}
