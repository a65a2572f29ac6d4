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
constexpr int kIdCancel = 2;

bool IsSignalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

}  // namespace

void WiCallBackHandler::ReleaseWaits() {
    // The flag first: a thread that resets an event after this still sees it.
    releasing_ = true;
    SetEvent(showEvent_.Get());
    SetEvent(endDialogEvent_.Get());
    SetEvent(modalEvent_.Get());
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
    const std::wstring current = dialogs_.GetCurrentName();
    dialogs_.SetReshowDialog(current);
    Event reshow(EventIds::TwPostAction, current);
    reshow.Param1 = EventIds::DoAction;
    Publish(reshow);
    // The show-dialog callback answers 1 and the session runs the queue.
    result_ = 1;
    SetEvent(modalEvent_.Get());
    if (!releasing_)
        WaitWithoutLimit(showEvent_.Get(), false);
    // Cleared meanwhile when the session showed another dialog first.
    if (!dialogs_.GetReshowDialog().empty()) {
        for (const wchar_t* name : kVolumeProperties)
            Publish(Event(EventIds::TwPropertyChanged, name));
    }
    return postActionResult_;
}

bool WiCallBackHandler::SpawnWaitDialog(const Event& event) {
    const std::wstring& condition = event.Arg2;
    auto holds = [this, &condition] { return dbSupport_ ? dbSupport_->EvaluateCondition(condition) : true; };
    ResetEvent(modalEvent_.Get());
    if (holds())
        return true;
    ResetEvent(endDialogEvent_.Get());
    SpawnDialog(event);
    for (;;) {
        // Ended by itself, or the run ends.
        if (WaitForSingleObject(endDialogEvent_.Get(), kWaitDialogPoll) == WAIT_OBJECT_0 || releasing_)
            return holds();
        if (holds())
            break;
    }
    // A refused end (the dialog never reached the stack) would never set the
    // event: waiting for it would hang the run.
    if (!Publish(Event(EventIds::EndDialog, L"Return", event.Arg1)))
        return true;
    if (!releasing_)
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
    if (!releasing_)
        WaitWithoutLimit(modalEvent_.Get(), true);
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
