// WiCallBackHandler: the control events that need the installer thread or
// wait for a dialog (post actions, wait dialogs, the execute-phase wait), the
// dialog reset, the target-path check and the rows that other rows or an
// error box run. They run on publisher threads, which may block; the UI
// thread's loop never does.
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <msiquery.h>
#include <shlwapi.h>

#include "platform/core/PathUtil.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"

namespace {

const wchar_t kRestoreProgressDialog[] = L"TW_RestoreProgressDlg";
const wchar_t* const kVolumeProperties[] = {
    L"PrimaryVolumeSpaceRequired", L"PrimaryVolumePath", L"PrimaryVolumeSpaceAvailable",
    L"PrimaryVolumeSpaceRemaining",
};
constexpr DWORD kWaitDialogPoll = 20;
// How long a spawned wait dialog may take to reach the stack (the UI builds it
// after the spawn request returned) before its end is given up.
constexpr int kWaitDialogArrivalPolls = 250;
constexpr int kIdCancel = 2;

bool IsSignalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

}  // namespace

void WiCallBackHandler::ReleaseWaits() {
    // The flag first: a thread that resets an event after this still sees it.
    releasing_ = true;
    SetEvent(showEvent_.Get());
    SetEvent(endDialogEvent_.Get());
    SetEvent(modalEvent_.Get());
    SetEvent(destroyedEvent_.Get());
}

bool WiCallBackHandler::OnDoAction(const Event& event) {
    if (event.Arg1 == kRestoreProgressDialog)
        return Publish(Event(EventIds::RecenterDialog, L"next"));
    Event post(EventIds::TwPostAction, event.Arg1);
    post.Param1 = EventIds::DoAction;
    return QueuePostAction(post);
}

bool WiCallBackHandler::QueuePostAction(const Event& post) {
    if (IsSignalled(modalEvent_.Get()) && post.Param1 == EventIds::DoAction) {
        // No dialog step holds the installer thread: the action runs here.
        if (dbSupport_)
            MsiDoActionW(dbSupport_->GetSessionHandle(), post.Arg1.c_str());
        return true;
    }
    Publish(post);
    ResetEvent(showEvent_.Get());
    const std::wstring current = dialogs_.ReshowCurrent();
    Event reshow(EventIds::TwPostAction, current);
    reshow.Param1 = EventIds::DoAction;
    Publish(reshow);
    // The show-dialog callback answers 1 and the session runs the queue.
    result_ = 1;
    SetEvent(modalEvent_.Get());
    // Released or the UI gone: the dialog never comes back, and the result
    // of an earlier post action is no answer to this one.
    if (releasing_ || !WaitWithoutLimit(showEvent_.Get(), false) || releasing_)
        return false;
    // Cleared meanwhile when the session showed another dialog first.
    if (!dialogs_.GetReshowDialog().empty()) {
        for (const wchar_t* name : kVolumeProperties)
            Publish(Event(EventIds::TwPropertyChanged, name));
    }
    return postActionResult_;
}

bool WiCallBackHandler::SpawnWaitDialog(const Event& event) {
    const std::wstring& dialog = event.Arg1;
    const std::wstring& condition = event.Arg2;
    auto holds = [this, &condition] { return dbSupport_ ? dbSupport_->EvaluateCondition(condition) : true; };
    // A step that no dialog held is given back whenever nothing is shown:
    // otherwise the next message of the installer thread would wait for ever.
    const bool stepWasFree = IsSignalled(modalEvent_.Get());
    auto nothingShown = [this, stepWasFree](bool answer) {
        if (stepWasFree)
            SetEvent(modalEvent_.Get());
        return answer;
    };
    ResetEvent(modalEvent_.Get());
    if (holds() || !HasDialogRow(dialog))
        return nothingShown(holds());
    ResetEvent(endDialogEvent_.Get());
    if (!SpawnDialog(event))
        return nothingShown(holds());

    // Until the condition holds; a dialog that ended by itself answers it.
    for (;;) {
        const DWORD woken = WaitFor(endDialogEvent_.Get(), kWaitDialogPoll);
        if (releasing_ || woken == kUiEndedWake || woken == WAIT_FAILED)
            return false;
        if (woken == WAIT_OBJECT_0)
            return holds();
        if (holds())
            break;
    }
    // The UI builds the dialog after the spawn request returned: an end
    // published before the dialog is on top would be refused and leave it up.
    auto onTop = [this, &dialog] {
        std::wstring top;
        int32_t window = 0;
        return dialogs_.GetTop(top, window) && top == dialog;
    };
    for (int polls = 0; !onTop() && polls < kWaitDialogArrivalPolls; ++polls) {
        const DWORD woken = WaitFor(endDialogEvent_.Get(), kWaitDialogPoll);
        if (releasing_ || woken == kUiEndedWake || woken == WAIT_FAILED)
            return false;
        if (woken == WAIT_OBJECT_0)
            return holds();
    }
    // Refused (the dialog never reached the stack): nothing will set the
    // event, so there is nothing to wait for.
    if (!Publish(Event(EventIds::EndDialog, L"Return", dialog)))
        return true;
    WaitWithoutLimit(endDialogEvent_.Get(), false);
    return true;
}

bool WiCallBackHandler::WaitForSpawnedDialog(const Event& event) {
    ResetEvent(modalEvent_.Get());
    if (!SpawnDialog(event)) {
        // Nobody shows the dialog, so nobody would end the wait; nobody chose
        // to exit either.
        SetEvent(modalEvent_.Get());
        return false;
    }
    if (releasing_ || !WaitWithoutLimit(modalEvent_.Get(), true) || releasing_)
        return false;
    return result_ == kIdCancel;
}

bool WiCallBackHandler::ResetDialog() {
    std::wstring top;
    int32_t window = 0;
    if (!dialogs_.GetTop(top, window))
        return false;
    Publish(Event(EventIds::TwDdxLoad, top));
    if (dialogs_.GetTop(top, window))
        Publish(Event(EventIds::TwDlgReset, window));
    else
        Publish(Event(EventIds::TwEventNoStackHwnd, static_cast<int32_t>(EventIds::TwDlgReset)));
    return true;
}

bool WiCallBackHandler::RunControlEvents(const std::wstring& control) {
    if (!dbSupport_)
        return false;
    // Rows that lead back to their own control would recurse without end.
    ThreadNestingLimit::Scope level(eventsControlDepth_);
    if (!level.Entered())
        return false;
    EventPublisher publisher(dbSupport_, dispatcher_);
    publisher.PublishControlEvents(dialogs_.GetCurrentName(), control, false);
    return true;
}

void WiCallBackHandler::RunErrorDialogRows() {
    if (!dbSupport_)
        return;
    // Loaded first: a package without such rows publishes nothing (a
    // control without rows would publish 5065, a cancel request).
    EventPublisher publisher(dbSupport_, dispatcher_);
    if (publisher.LoadRows(L"ErrorDlg", L"Y"))
        publisher.PublishAll(true, true);
}

bool WiCallBackHandler::CheckTargetPath(const std::wstring& path) {
    std::wstring current = PathUtil::Normalize(path);
    while (!current.empty()) {
        if (PathFileExistsW(PathUtil::AddLongPathPrefix(current).c_str()))
            return true;
        current = PathUtil::GetParent(current);
    }
    return PathIsUNCW(path.c_str()) != FALSE;
}
