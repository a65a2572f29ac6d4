// WiCallBackHandler: show-dialog messages and the control events that end,
// replace and spawn dialogs. The installer thread blocks on the named events
// while a modal dialog step is on screen; publisher threads release it.
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <shlwapi.h>
#include <vector>

#include "platform/core/StringUtil.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"

namespace {

constexpr int32_t kDialogModal = 2;
constexpr int32_t kReducedUiLevel = 4;
// The one name OnShowDialog accepts without a Dialog row. Its attributes stay 0, so the modal
// branch is skipped.
const wchar_t kFolderPicker[] = L"TwPredefOpen";

// Zero-terminated. An id needs both an entry here and a case in OnEvent to have an effect.
const EventId kSubscribedIds[] = {
    EventIds::NewDialog, EventIds::EndDialog, EventIds::SpawnDialog, EventIds::SpawnWaitDialog,
    EventIds::TwDialogCreated, EventIds::DoAction, EventIds::Reset, EventIds::EnableRollback,
    EventIds::CheckTargetPath, EventIds::CheckExistingTargetPath, EventIds::TwSetFeatureState,
    EventIds::SetInstallLevel, EventIds::TwSchPostAction, EventIds::TwSetWIRetCode, EventIds::TwDdxSaveTop,
    EventIds::TwDdxLoadTop, EventIds::TwEventNoHwnd, EventIds::RMShutdownAndRestart,
    EventIds::TwSetPostActionRet, EventIds::RunControlEvents, EventIds::FilesInUseAutoIgnore,
    EventIds::SetProperty, EventIds::WaitForExecuteProcess, EventIds::ModalDialogClosed,
    EventIds::ReportChainedPackages, 0,
};

// The Dialog and Attributes of the package's Dialog row of one name.
class DialogRowReader : public TableRowVisitor {
public:
    bool OnRow(const std::vector<std::wstring>& values) override {
        // The values come in the order of kColumns in ReadDialogRow, so the two must change
        // together.
        found = true;
        name = values[0];
        attributes = _wtoi(values[1].c_str());
        return false;
    }
    bool found = false;
    std::wstring name;
    int32_t attributes = 0;
};

// Without an adapter the row keeps found == false, as for an unknown name. The name is passed as a
// query parameter, so quotes in it cannot break the query text.
void ReadDialogRow(MsiDbSupport* dbSupport, const std::wstring& dialog, DialogRowReader& row) {
    if (!dbSupport)
        return;
    static const wchar_t* const kColumns[] = {L"Dialog", L"Attributes", nullptr};
    dbSupport->ReadTable(L"Dialog", kColumns, nullptr, L"`Dialog` = ?", &row, QueryParameters{dialog});
}

// A zero timeout only peeks, and the events are manual-reset, so the test leaves their state
// unchanged.
bool IsSignalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

}  // namespace

const EventId* WiCallBackHandler::GetEventIds() const { return kSubscribedIds; }

bool WiCallBackHandler::HasDialogRow(const std::wstring& dialog) const {
    DialogRowReader row;
    ReadDialogRow(dbSupport_, dialog, row);
    return row.found;
}

int WiCallBackHandler::OnShowDialog(uint32_t type, const std::wstring& dialog, uint32_t flags) {
    // The default answer is set first: an unknown dialog name returns 1 and drops the result of an
    // earlier step.
    result_ = 1;
    DialogRowReader row;
    ReadDialogRow(dbSupport_, dialog, row);
    if (!row.found && dialog != kFolderPicker) return result_;

    bool postActionWaiting = false;
    if (!IsSignalled(showEvent_.Get())) {
        // A post action waits for its dialog to come back.
        postActionWaiting = true;
        // Must come before showEvent_ is set. The released publisher thread may end the dialog at
        // once, and a later reset would wipe out its signal and leave this thread waiting.
        ResetEvent(modalEvent_.Get());
        const bool same = dialogs_.KeepReshowFor(dialog);
        SetEvent(showEvent_.Get());
        // The dialog is still on screen: its step simply goes on.
        if (same) return WaitForModal();
    } else {
        dialogs_.SetLastDialog(dialog);
    }

    if (row.attributes & kDialogModal) {
        Publish(Event(EventIds::ModalDialogShown, row.name));
        // At the reduced UI level a modal dialog is confirmed with 1 without being shown, unless a
        // post action is waiting for it to return.
        if (!postActionWaiting && settings_ && settings_->uiLevel == kReducedUiLevel) return 1;
        // Reset before ShowDialog is published, since the dialog may be ended from another thread
        // before WaitForModal is reached.
        ResetEvent(modalEvent_.Get());
    }
    if (dbSupport_ && !dbSupport_->GetProperty(L"TwRefreshDlg").empty()) dbSupport_->SetProperty(L"TwRefreshDlg", L"");
    // A UI that ended has no window left to wait for.
    WaitWithoutLimit(destroyedEvent_.Get(), false);
    if (!Publish(Event(EventIds::ShowDialog, dialog))) {
        // Nobody shows it: going on would install without the user's consent.
        SetEvent(modalEvent_.Get());
        // With the event signalled again, later messages that call WaitForModal pass at once and
        // get this failure too, until the next show-dialog message.
        result_ = kStepFailed;
        return kStepFailed;
    }
    return WaitForModal();
}

// Runs on the publisher's thread. Simple cases change shared state or publish a follow-up event;
// those that need the installer session are queued and block the publisher until their result is
// known.
bool WiCallBackHandler::OnEvent(const Event& event) {
    try {
        switch (event.Id) {
        case EventIds::EndDialog:
            return EndDialog(event.Arg1, event.Arg2);
        case EventIds::DoAction:
            return OnDoAction(event);
        case EventIds::SetInstallLevel: {
            // Param1 names the requested event and Param3 carries its number: Arg1 "100" gives
            // Param3 100, and text that is no number gives 0.
            Event post(EventIds::TwPostAction);
            post.Param1 = EventIds::SetInstallLevel;
            post.Param3 = _wtoi(event.Arg1.c_str());
            return QueuePostAction(post);
        }
        case EventIds::TwSetFeatureState: {
            Event post(EventIds::TwPostAction, event.Arg1);
            post.Param1 = EventIds::TwSetFeatureState;
            post.Param3 = event.Param3;
            return QueuePostAction(post);
        }
        case EventIds::TwSchPostAction: {
            Event post(EventIds::TwPostAction, event.Arg1, event.Arg2);
            post.Param1 = event.Param1;
            post.Param2 = event.Param2;
            post.Param3 = event.Param3;
            return QueuePostAction(post);
        }
        case EventIds::Reset:
            return ResetDialog();
        case EventIds::SpawnWaitDialog:
            return SpawnWaitDialog(event);
        case EventIds::CheckTargetPath:
            return CheckTargetPath(event.Arg1);
        case EventIds::RunControlEvents:
            return RunControlEvents(event.Arg1);
        case EventIds::WaitForExecuteProcess:
            return WaitForSpawnedDialog(event);
        case EventIds::NewDialog:
            // modalEvent_ is left alone, so the installer stays in the same step while the new
            // dialog replaces the old one.
            dialogs_.Pop();
            Publish(Event(EventIds::ShowDialog, event.Arg1));
            return true;
        case EventIds::SpawnDialog:
            return OnSpawnDialogEvent(event);
        case EventIds::EnableRollback: {
            // "True" in any case clears DISABLEROLLBACK with an empty value; other text sets it to
            // "1".
            const bool enable = StringUtil::ToLower(event.Arg1) == L"true";
            return Publish(Event(EventIds::SetProperty, L"DISABLEROLLBACK", enable ? L"" : L"1"));
        }
        case EventIds::CheckExistingTargetPath:
            return PathFileExistsW(event.Arg1.c_str()) != FALSE;
        case EventIds::RMShutdownAndRestart:
            restartManagerRestart_ = true;
            return true;
        case EventIds::SetProperty:
            // Only REBOOT is kept here, as the mode for the restart decision; false leaves other
            // properties to other subscribers.
            if (event.Arg1 != L"REBOOT") return false;
            rebootMode_ = dbSupport_ ? dbSupport_->FormatText(event.Arg2) : event.Arg2;
            return true;
        case EventIds::TwDialogCreated:
            dialogs_.OnCreated(event.Arg1, event.Value);
            // A new dialog is up, so waits for a dialog's end must block until EndDialog signals
            // again.
            ResetEvent(endDialogEvent_.Get());
            return true;
        case EventIds::TwSetWIRetCode:
            result_ = event.Value;
            return true;
        case EventIds::TwEventNoHwnd:
            return PublishToTopDialog(event.Value);
        case EventIds::TwDdxSaveTop:
            return PublishToTopDialog(EventIds::TwDdxSave);
        case EventIds::TwDdxLoadTop:
            return PublishToTopDialog(EventIds::TwDdxLoad);
        case EventIds::TwSetPostActionRet:
            postActionResult_ = event.Value != 0;
            return true;
        case EventIds::FilesInUseAutoIgnore:
            autoIgnoreFilesInUse_ = event.Value == 1;
            return true;
        case EventIds::ModalDialogClosed:
            // Counterpart of the reset in CloseTopDialog; it lets OnShowDialog put up the next
            // dialog.
            SetEvent(destroyedEvent_.Get());
            return true;
        case EventIds::ReportChainedPackages:
            chainThreadId_ = static_cast<uint32_t>(event.Value);
            return true;
        default:
            return false;
        }
    } catch (...) {
        // Publishers may run inside window procedures, where a C++ exception
        // cannot pass.
        return false;
    }
}

bool WiCallBackHandler::EndDialog(const std::wstring& mode, const std::wstring& dialog) {
    std::wstring top;
    int32_t window = 0;
    if (!dialogs_.GetTop(top, window)) return false;
    // A request naming a dialog that is not on top is refused before any state changes; an empty
    // name means the top one.
    if (!dialog.empty() && dialog != top) return false;
    SetEvent(endDialogEvent_.Get());
    if (mode == L"Return") {
        CloseTopDialog();
        result_ = 1;
        // "Return" closes one level. With a spawned dialog over its parent, the first "Return"
        // leaves the parent up and the installer waiting; the second releases it.
        if (dialogs_.IsEmpty()) SetEvent(modalEvent_.Get());
        return true;
    }
    // Any other mode ends the whole stack. result_ is written before modalEvent_ is signalled,
    // because WaitForModal reads it right after waking.
    result_ = mode == L"Exit" ? 2 : mode == L"Retry" ? 4 : mode == L"Ignore" ? 5 : -1;
    while (!dialogs_.IsEmpty()) CloseTopDialog();
    SetEvent(modalEvent_.Get());
    return true;
}

void WiCallBackHandler::CloseTopDialog() {
    // Reset before the window is told to close, since ModalDialogClosed may arrive while Publish
    // is still running. The window is read before Pop, which changes the top.
    ResetEvent(destroyedEvent_.Get());
    const int32_t window = dialogs_.GetTopWindow();
    dialogs_.Pop();
    Publish(Event(EventIds::TwDestroyModal, window));
}

bool WiCallBackHandler::OnSpawnDialogEvent(const Event& event) {
    // Nothing would be shown, and nobody would end the step it holds.
    if (!HasDialogRow(event.Arg1))
        return false;
    // Remembers whether a dialog step was already held. After a failed spawn only a step that was
    // free is released; one held by a parent dialog stays held.
    const bool stepWasFree = IsSignalled(modalEvent_.Get());
    ResetEvent(modalEvent_.Get());
    if (SpawnDialog(event))
        return true;
    if (stepWasFree)
        SetEvent(modalEvent_.Get());
    return false;
}

bool WiCallBackHandler::SpawnDialog(const Event& event) {
    Event spawn(EventIds::TwCreateSpawnDialog, event.Arg1);
    // The current top window goes along as the parent of the new dialog.
    spawn.Value = dialogs_.GetTopWindow();
    return Publish(spawn);
}

bool WiCallBackHandler::PublishToTopDialog(EventId id) {
    // With an empty stack there is no window to address, so the wanted id travels as the value of
    // TwEventNoStackHwnd instead.
    if (!dialogs_.IsEmpty()) return Publish(Event(id, dialogs_.GetTopWindow()));
    return Publish(Event(EventIds::TwEventNoStackHwnd, static_cast<int32_t>(id)));
}
