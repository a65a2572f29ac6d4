// The events MsiInstaller takes, its post-action queue and the properties it
// sets before the sequence.
#include "stubs/setup/eventsystem/MsiInstaller.h"

#include <msiquery.h>

#include "platform/core/AdminRightsTest.h"
#include "platform/core/FileVersion.h"
#include "platform/core/Printf.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"

namespace {

// The closing 0 marks the end of the list, since GetEventIds returns a bare pointer without a
// length.
const EventId kInstallerEventIds[] = {
    EventIds::TwPostAction,   EventIds::TwStopINST,       EventIds::TwIsFinalDialog,
    EventIds::TwIsElevationReq, EventIds::TwPropertyChanged, EventIds::ModalDialogShown, 0,
};

}  // namespace

const EventId* MsiInstaller::GetEventIds() const { return kInstallerEventIds; }

void MsiInstaller::Subscribe(EventDispatcher* dispatcher) {
    if (!dispatcher)
        return;
    EventSubscriber::Subscribe(dispatcher);
    // Kept so that Unsubscribe can tell whether the dispatcher being left is the one last
    // subscribed to.
    subscribedTo_ = dispatcher;
}

void MsiInstaller::Unsubscribe(EventDispatcher* dispatcher) {
    if (!dispatcher)
        return;
    EventSubscriber::Unsubscribe(dispatcher);
    // Leaving some other dispatcher must not clear the pointer to the current one.
    if (dispatcher == subscribedTo_)
        subscribedTo_ = nullptr;
}

// For most events the result only says that the event was taken. For TwIsFinalDialog and
// TwIsElevationReq it is the answer to the question asked. The lock guards the members that
// ProcessPostActions and GetChangedProperties also use.
bool MsiInstaller::OnEvent(const Event& event) {
    switch (event.Id) {
    case EventIds::TwPropertyChanged:
        EnterCriticalSection(&lock_);
        // A set, so a property that changes several times is forwarded under one name.
        changedProperties_.insert(event.Arg1);
        LeaveCriticalSection(&lock_);
        return true;
    case EventIds::TwPostAction:
        EnterCriticalSection(&lock_);
        // Only queued here; the work is done when ProcessPostActions runs.
        postActions_.push_back(event);
        LeaveCriticalSection(&lock_);
        return true;
    case EventIds::TwStopINST:
        if (stopEvent_)
            SetEvent(stopEvent_.Get());
        return true;
    case EventIds::TwIsFinalDialog:
        return event.Arg1 == userExitDialog_ || event.Arg1 == successDialog_ || event.Arg1 == fatalErrorDialog_;
    case EventIds::TwIsElevationReq: {
        AdminRightsTest adminRights;
        // A process that already has admin rights never needs elevation, so NeedsElevation is
        // asked only without them.
        if (adminRights.HasAdminRights())
            return false;
        return NeedsElevation();
    }
    case EventIds::ModalDialogShown: {
        EnterCriticalSection(&lock_);
        // Only a dialog that has its own sequence row becomes the current one. One opened from
        // another dialog leaves currentDialog_ unchanged.
        for (const SequenceRow& row : sequenceRows_) {
            if (row.action == event.Arg1) {
                currentDialog_ = event.Arg1;
                break;
            }
        }
        LeaveCriticalSection(&lock_);
        return true;
    }
    default:
        return false;
    }
}

std::unordered_set<std::wstring> MsiInstaller::GetChangedProperties() const {
    EnterCriticalSection(&lock_);
    // Copied under the lock so the caller can walk the names while new changes arrive.
    std::unordered_set<std::wstring> names = changedProperties_;
    LeaveCriticalSection(&lock_);
    return names;
}

// Runs queued requests first in, first out until none is left, including those added meanwhile.
// Only a failing DoAction returns false; it leaves later requests in the queue and publishes no
// TwSetPostActionRet for itself.
bool MsiInstaller::ProcessPostActions() {
    for (;;) {
        EnterCriticalSection(&lock_);
        if (postActions_.empty()) {
            LeaveCriticalSection(&lock_);
            return true;
        }
        // A copy, because pop_front destroys the element.
        const Event request = postActions_.front();
        postActions_.pop_front();
        // Never held while a request runs: its publications may queue more.
        LeaveCriticalSection(&lock_);

        bool result = true;
        // The kind of request is in Param1, as every queued event has the Id TwPostAction.
        switch (request.Param1) {
        case EventIds::DoAction:
            if (!DoAction(request.Arg1))
                return false;
            break;
        case EventIds::SetTargetPath: {
            std::wstring folder = request.Arg1;
            // A name in brackets is one step indirect. With "[DIRPROP]" the brackets are cut off,
            // and if DIRPROP holds "APPDIR", the folder becomes APPDIR and the path is the value
            // of APPDIR.
            if (!folder.empty() && folder[0] == L'[')
                folder = GetSessionProperty(folder.size() >= 2 ? folder.substr(1, folder.size() - 2) : std::wstring());
            const std::wstring path = GetSessionProperty(folder);
            // Without database support this counts as a failure, which is reported below through
            // TwSetWIRetCode and the result 0.
            result = dbSupport_ && dbSupport_->SetTargetPath(folder, path);
            PublishEvent(Event(EventIds::CostsChanged));
            if (!result)
                PublishEvent(Event(EventIds::TwSetWIRetCode, 1));
            break;
        }
        case EventIds::SetInstallLevel:
            if (dbSupport_)
                dbSupport_->SetInstallLevel(request.Param3);
            break;
        case EventIds::TwSetFeatureState:
            if (dbSupport_)
                dbSupport_->SetFeatureState(request.Arg1, request.Param3);
            PublishEvent(Event(EventIds::CostsChanged));
            break;
        case EventIds::TwShowMsiError: {
            ScopedMsiHandle record(MsiCreateRecord(2));
            // Field 1 carries the error number and field 2 its text, the layout Windows Installer
            // uses for error messages. Param2 supplies the message type.
            MsiRecordSetInteger(record.Get(), 1, request.Param3);
            MsiRecordSetStringW(record.Get(), 2, request.Arg1.c_str());
            MsiProcessMessage(session_, static_cast<INSTALLMESSAGE>(request.Param2), record.Get());
            break;
        }
        default:
            break;
        }
        PublishEvent(Event(EventIds::TwSetPostActionRet, result ? 1 : 0));
    }
}

// The settings' properties are set after TWEXTERNALUI, so one with the same name wins.
// PRIMARYFOLDER gets its default last, and only if neither the package nor the settings gave it a
// value.
void MsiInstaller::SetExternalUiProperties() {
    SetSessionProperty(L"TWEXTERNALUI", WFormat(L"%d", settings_->uiLevel));
    for (const auto& assignment : settings_->properties)
        SetSessionProperty(assignment.first, assignment.second);
    if (GetSessionProperty(L"PRIMARYFOLDER").empty())
        SetSessionProperty(L"PRIMARYFOLDER", L"APPDIR");
}

void MsiInstaller::SetBrowserVersionProperties() {
    DWORD major = 0;
    DWORD minor = 0;
    // If no version can be read, both properties keep the value they had.
    if (!GetWinInetVersion(&major, &minor))
        return;
    SetSessionProperty(L"TW_IE_Ver", WFormat(L"%lu", major));
    SetSessionProperty(L"TW_IE_MinorVer", WFormat(L"%lu", minor));
}
