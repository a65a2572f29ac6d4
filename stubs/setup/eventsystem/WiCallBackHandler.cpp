/*
 * Takes Windows Installer messages from the two static callbacks, splits them into kind and flags,
 * and produces the integer the installer waits for. In a process with a CLIENTPROCESSID setting
 * and a pipe, messages other than initialize and terminate go to the UI process; otherwise they
 * reach RouteMessage, records first being formatted to text. Dialog steps block the installer
 * thread on modalEvent_ while publisher threads store the answer in result_ and then signal. The
 * order of those two writes matters, since result_ is read right after waking. A real terminate
 * message raises suppressCount_, which short-circuits later callbacks.
 */
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <msiquery.h>
#include <vector>

#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/bootstrapper/IBootstrapper.h"
#include "stubs/setup/eventsystem/EmbeddedUiLibrary.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallerMessages.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/MsiWrappers.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "stubs/setup/eventsystem/UiPipeChannel.h"

namespace {

// The two filters share no bit, and 0x4000 | 0x2003FFF gives 0x2007FFF, so the split registration
// covers the same messages as the string-only one.
constexpr DWORD kStringFilter = 0x4000;        // show-dialog messages only
constexpr DWORD kRecordFilter = 0x2003FFF;     // everything else
constexpr DWORD kStringOnlyFilter = 0x2007FFF; // msi.dll before 3.1
constexpr int kFirstVersionWithRecordHandler = 310;

// Same values as the Win32 IDOK, IDCANCEL and IDIGNORE, so they mix with message box results in
// result_.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdIgnore = 5;

const wchar_t kJoinedFieldSeparator[] = L"{&^&}";

// Manual reset, initially signalled: waits pass freely until somebody calls ResetEvent, and a
// satisfied wait does not consume the signal for the other waiters.
HANDLE CreateProcessEvent(const wchar_t* suffix) {
    return CreateEventW(nullptr, TRUE, TRUE, MakeProcessName(suffix).c_str());
}

int RecordInteger(MSIHANDLE record, UINT field) {
    return MsiRecordIsNull(record, field) ? MSI_NULL_INTEGER : MsiRecordGetInteger(record, field);
}

// Missing settings and a missing property both give an empty string, which ForwardToUiProcess
// takes as having no UI process to forward to.
std::wstring GetSetting(const SessionSettings* settings, const wchar_t* name) {
    if (!settings) return {};
    const auto found = settings->properties.find(name);
    return found == settings->properties.end() ? std::wstring() : found->second;
}

}  // namespace

WiCallBackHandler::WiCallBackHandler(EventDispatcher* dispatcher, UiPipeChannel* pipe)
    : dispatcher_(dispatcher),
      modalEvent_(CreateProcessEvent(L"_mdl_evt")),
      showEvent_(CreateProcessEvent(L"_sho_evt")),
      endDialogEvent_(CreateProcessEvent(L"_edlg_evt")),
      destroyedEvent_(CreateProcessEvent(L"_ddlg_evt")),
      pipe_(pipe) {
    // The events are named per process: a second handler in the same process
    // opens the first one's objects, so make the start state explicit.
    SetEvent(modalEvent_.Get());
    SetEvent(showEvent_.Get());
    SetEvent(endDialogEvent_.Get());
    SetEvent(destroyedEvent_.Get());
}

// msi.dll holds this object as the callback context, so the handlers must be replaced before the
// object is gone.
WiCallBackHandler::~WiCallBackHandler() {
    if (registered_) {
        MsiSetExternalUIW(previousStringHandler_, 0, nullptr);
        MsiSetExternalUIRecord(previousRecordHandler_, 0, nullptr, nullptr);
    }
}

bool WiCallBackHandler::Register(int msiDllVersion) {
    // Set before the calls, so that the destructor also restores the string handler when only the
    // record registration fails.
    registered_ = true;
    if (msiDllVersion >= kFirstVersionWithRecordHandler) {
        previousStringHandler_ = MsiSetExternalUIW(&WiCallBackHandler::StringCallback, kStringFilter, this);
        INSTALLUI_HANDLER_RECORD previous = nullptr;
        const UINT rc = MsiSetExternalUIRecord(&WiCallBackHandler::RecordCallback, kRecordFilter, this, &previous);
        previousRecordHandler_ = previous;
        return rc == ERROR_SUCCESS;
    }
    previousStringHandler_ = MsiSetExternalUIW(&WiCallBackHandler::StringCallback, kStringOnlyFilter, this);
    return true;
}

// Makes the destructor restore these handlers even though Register was not called on this object.
void WiCallBackHandler::SetPreviousHandlers(INSTALLUI_HANDLERW stringHandler, INSTALLUI_HANDLER_RECORD recordHandler) {
    previousStringHandler_ = stringHandler;
    previousRecordHandler_ = recordHandler;
    registered_ = true;
}

// Windows Installer calls these across its own frames: no exception may leave.
int WINAPI WiCallBackHandler::StringCallback(LPVOID context, UINT type, LPCWSTR text) {
    try {
        // The context is the this pointer handed over in Register.
        return static_cast<WiCallBackHandler*>(context)->OnMessage(type, text);
    } catch (...) {
        return 0;
    }
}

int WINAPI WiCallBackHandler::RecordCallback(LPVOID context, UINT type, MSIHANDLE record) {
    try {
        return static_cast<WiCallBackHandler*>(context)->OnRecordMessage(type, record);
    } catch (...) {
        return 0;
    }
}

int WiCallBackHandler::OnMessage(uint32_t type, const wchar_t* text) {
    // Tested before the adapter check: after the terminate message the answer is 1 even when an
    // action has started and dbSupport_ is null.
    if (suppressCount_ > 0) return 1;
    if (actionStarted_ && !dbSupport_) return -1;
    const std::wstring message = text ? text : L"";
    const InstallMessageType kind = GetInstallMessageType(type);
    if (kind != InstallMessageType::Terminate) {
        bool handled = false;
        const int answer = ForwardToUiProcess(type, message, 0, handled);
        if (handled) return answer;
    }
    return RouteMessage(kind, message, GetInstallMessageFlags(type));
}

int WiCallBackHandler::OnRecordMessage(uint32_t type, MSIHANDLE record) {
    if (suppressCount_ > 0) return 1;
    if (actionStarted_ && !dbSupport_) return -1;
    const InstallMessageType kind = GetInstallMessageType(type);
    if (kind != InstallMessageType::Terminate) {
        bool handled = false;
        // The text stays empty because ForwardToUiProcess builds the payload from the record
        // itself.
        const int answer = ForwardToUiProcess(type, std::wstring(), record, handled);
        if (handled) return answer;
    }
    // Reached only by messages that were not forwarded. The library sees the record before it is
    // routed here, and the answer still comes from the routing.
    if (chainedCallback_) chainedCallback_->Feed(type, record);
    return RouteRecordMessage(kind, record, GetInstallMessageFlags(type));
}

int WiCallBackHandler::RouteRecordMessage(InstallMessageType type, MSIHANDLE record, uint32_t flags) {
    if (record && dbSupport_ && type == InstallMessageType::User) {
        // Codes 1702 and 1703 are noted as a restart request and answered 0 before the text is
        // formatted, so no box appears for them and OnUser does not see them.
        const int code = RecordInteger(record, 1);
        if (code == 1702 || code == 1703) {
            rebootRequested_ = true;
            return 0;
        }
    }
    // Without a session adapter the text is empty; a fatal exit then answers 1, while ShowError
    // answers 0 without a box.
    const std::wstring text = record && dbSupport_ ? dbSupport_->FormatRecord(record) : std::wstring();
    return RouteMessage(type, text, flags);
}

int WiCallBackHandler::RouteMessage(InstallMessageType type, const std::wstring& text, uint32_t flags) {
    switch (type) {
    case InstallMessageType::FatalExit:
        // A fatal exit is shown even in a quiet UI; the quiet test below covers errors and
        // warnings only.
        return text.empty() ? kIdOk : ShowError(text, flags | MB_ICONERROR);
    case InstallMessageType::Error:
    case InstallMessageType::Warning:
        if (uiQuery_ && uiQuery_->IsQuietUi())
            return kIdOk;
        return ShowError(text, flags | MB_ICONWARNING);
    case InstallMessageType::User:
        return OnUser(text, flags);
    case InstallMessageType::Info:
        return OnInfo(text, flags);
    case InstallMessageType::FilesInUse:
        return OnFilesInUse(text);
    case InstallMessageType::OutOfDiskSpace:
        return kIdIgnore;
    case InstallMessageType::ActionStart:
        return OnActionStart(static_cast<uint32_t>(type), text, flags);
    case InstallMessageType::ActionData:
        return OnActionData(static_cast<uint32_t>(type), text, flags);
    case InstallMessageType::Progress:
        return OnProgress(text);
    case InstallMessageType::CommonData:
        return OnCommonData(static_cast<uint32_t>(type), text, flags);
    case InstallMessageType::Initialize:
        return OnInitialize(static_cast<uint32_t>(type), text, flags);
    case InstallMessageType::Terminate:
        return OnTerminate(static_cast<uint32_t>(type), text, flags);
    case InstallMessageType::ShowDialog:
        return OnShowDialog(static_cast<uint32_t>(type), text, flags);
    case InstallMessageType::RmFilesInUse:
        return OnRmFilesInUse(text);
    }
    return 0;
}

int WiCallBackHandler::ForwardToUiProcess(uint32_t type, const std::wstring& text, MSIHANDLE record,
                                          bool& handled) {
    // handled separates an answer of 0 from the UI process from "not forwarded", where the caller
    // must route the message itself.
    handled = false;
    const InstallMessageType kind = GetInstallMessageType(type);
    if (kind == InstallMessageType::Initialize || kind == InstallMessageType::Terminate) return 0;
    // Only the execute process (which knows its UI process) forwards.
    const std::wstring clientProcessId = GetSetting(settings_, L"CLIENTPROCESSID");
    if (clientProcessId.empty() || !pipe_) return 0;

    uint32_t sent = type;
    // An info record with 1625 in field 1 travels as an error, so the receiver treats it as one.
    // The comparison uses the whole type, so an info message with extra flag bits keeps its type.
    if (record && type == INSTALLMESSAGE_INFO && RecordInteger(record, 1) == 1625) sent = INSTALLMESSAGE_ERROR;
    // Set before the channel is opened: if opening fails, the message still counts as answered and
    // is not routed in this process as well.
    handled = true;
    // A no-op once open; a channel that cannot be opened answers 0.
    pipe_->Open(false, clientProcessId);
    std::wstring payload = text;
    if (record) {
        if (kind == InstallMessageType::FilesInUse || kind == InstallMessageType::RmFilesInUse) {
            std::vector<std::wstring> fields;
            GetRecordFields(record, fields);
            payload = UiPipeChannel::JoinRecordFields(fields);
        } else {
            // Session handle 0 is passed when no adapter is attached, so the record is formatted
            // without a session.
            payload = FormatRecordText(record, dbSupport_ ? dbSupport_->GetSessionHandle() : 0);
        }
    }
    return pipe_->Forward(sent, payload);
}

int WiCallBackHandler::OnUser(const std::wstring& text, uint32_t flags) {
    // The empty checks keep a reboot text that has not been read from matching an empty message.
    // The matching text becomes rebootText_, also when it was the alternative one.
    if ((!rebootText_.empty() && text == rebootText_) || (!rebootTextAlt_.empty() && text == rebootTextAlt_)) {
        rebootRequested_ = true;
        rebootText_ = text;
        return kIdOk;
    }
    return ShowError(text, flags | MB_ICONINFORMATION);
}

int WiCallBackHandler::OnInfo(const std::wstring& text, uint32_t flags) {
    ParseLogLine(text, false);
    // With neither bit set this is a plain log message: it waits for an open dialog step and
    // answers that step's result.
    if ((flags & 0x600000) == 0) return WaitForModal();

    // A query addressed to the user interface: the top dialog answers it
    // through TwSetWIRetCode, which lands in result.
    const int saved = result_.exchange(0);
    Event query(EventIds::TwEventNoHwnd, static_cast<int32_t>(EventIds::TwSetWIRetCode));
    Publish(query);
    const uint32_t answer = static_cast<uint32_t>(result_.exchange(saved));
    int byteIndex;
    if (flags == 0x200000)
        byteIndex = 0;
    else if (flags & 0x200000)
        byteIndex = 1;
    else if (flags == 0x400000)
        byteIndex = 2;
    else
        byteIndex = 3;
    // The flags pick one byte of the answer, and its lowest bit is inverted. With flags 0x200000
    // and answer 0x00000001, byte 0 is 1 and the result is 0; byte 1 of the same answer is 0 and
    // would give 1.
    return static_cast<int>(((answer >> (8 * byteIndex)) & 0xFF) ^ 1);
}

int WiCallBackHandler::ShowError(const std::wstring& text, uint32_t flags) {
    if (text.empty()) return 0;
    // The package's own title comes first, the chained package's caption replaces it on the chain
    // thread, and the product name fills in when the title is still empty.
    std::wstring title = dbSupport_ ? dbSupport_->GetUiText(L"ErrorMsgTitle") : std::wstring();
    if (chainThreadId_ != 0 && GetCurrentThreadId() == chainThreadId_) title = chainCaption_;
    if (title.empty() && dbSupport_) title = dbSupport_->GetProperty(L"ProductName");

    Event box(EventIds::TwMsgBox, text, title);
    box.Value = dialogs_.GetTopWindow();
    box.Param1 = static_cast<int32_t>(flags);
    // If no subscriber takes the box, a plain message box supplies the result. A subscriber that
    // takes it reports the button through TwSetWIRetCode.
    if (!Publish(box)) result_ = GetInstallerUiSeams().messageBox(nullptr, text.c_str(), title.c_str(), flags);
    // Run before result_ is read, so a code set while the rows run is the one returned.
    RunErrorDialogRows();
    return result_;
}

int WiCallBackHandler::OnFilesInUse(const std::wstring& text) {
    if (autoIgnoreFilesInUse_) return kIdIgnore;
    // Without the separator the text holds no list of processes to show, so the installer is told
    // to go on.
    if (text.find(kJoinedFieldSeparator) == std::wstring::npos) return kIdOk;
    // Nothing to ask with: the step's result may still be an earlier one.
    if (!HasDialogRow(L"FilesInUse")) return kIdOk;
    // Published before the dialog is spawned, so that the list is available when the dialog is
    // built.
    Publish(Event(EventIds::SetProperty, L"FileInUseProcess", text));
    if (!Publish(Event(EventIds::SpawnDialog, L"FilesInUse"))) return kIdOk;
    const int answer = WaitForModal();
    // EndDialog turns the mode "Ignore" into 5; files left in use then count as a restart request.
    if (answer == kIdIgnore) rebootRequested_ = true;
    return answer;
}

int WiCallBackHandler::OnRmFilesInUse(const std::wstring& text) {
    if (text.find(kJoinedFieldSeparator) == std::wstring::npos) return kIdOk;
    // Cleared before the dialog appears, because RMShutdownAndRestart may set it from another
    // thread as soon as the dialog is up.
    restartManagerRestart_ = false;
    Publish(Event(EventIds::SetProperty, L"FileInUseProcess", text));
    Publish(Event(EventIds::SpawnDialog, L"MsiRMFilesInUse"));
    if (!WaitWithoutLimit(modalEvent_.Get(), false)) return kIdCancel;
    // A dialog ended with "Return" gives 1: with the restart manager chosen the answer is 1,
    // without it 5 plus a restart request. "Exit" gives 2 and cancels.
    if (result_ != kIdOk) return kIdCancel;
    if (restartManagerRestart_) return kIdOk;
    rebootRequested_ = true;
    return kIdIgnore;
}

int WiCallBackHandler::OnInitialize(uint32_t type, const std::wstring& text, uint32_t flags) {
    // Show-dialog messages reach the string handler only with an internal UI
    // level set at this point.
    const int level = settings_ ? settings_->uiLevel : INSTALLUILEVEL_FULL;
    MsiSetInternalUI(static_cast<INSTALLUILEVEL>(level), nullptr);
    return WaitForModal();
}

int WiCallBackHandler::OnTerminate(uint32_t type, const std::wstring& text, uint32_t flags) {
    // A session closed for a setup step is re-opened: this is no real end.
    if (uiQuery_ && uiQuery_->GetCurrentStep() != kStepNone) {
        // Reset so that the next terminate message counts as the real end unless another step has
        // been set by then.
        uiQuery_->SetCurrentStep(kStepNone);
        return 0;
    }
    // Raised before publishing, so that installer messages arriving during the shutdown are
    // answered at once.
    ++suppressCount_;
    Publish(Event(EventIds::TwStopUI));
    Publish(Event(EventIds::TwStopINST));
    // Nobody will show a dialog again: control events still waiting end.
    ReleaseWaits();
    return 0;
}

int WiCallBackHandler::WaitForModal() {
    if (!WaitWithoutLimit(modalEvent_.Get(), true)) {
        // The dialog of the step is gone with the UI. Like an "Exit", the
        // answer holds until the next show-dialog message.
        result_ = kStepFailed;
        SetEvent(modalEvent_.Get());
    }
    return result_;
}

DWORD WiCallBackHandler::WaitFor(HANDLE event, DWORD milliseconds) {
    // Read once, so that the null test and the wait use the same handle even if SetUiEndedEvent is
    // called in between.
    const HANDLE uiEnded = uiEnded_.load();
    if (!uiEnded) return WaitForSingleObject(event, milliseconds);
    // The first signalled handle wins: a step that ended stays a success.
    const HANDLE waits[] = {event, uiEnded};
    return WaitForMultipleObjects(2, waits, FALSE, milliseconds);
}

bool WiCallBackHandler::WaitWithoutLimit(HANDLE event, bool countAsWaited) {
    const int64_t start = GetInstallerUiSeams().currentTime();
    const DWORD woken = WaitFor(event, INFINITE);
    // Reports the blocked time to the estimator, so that time spent on a dialog can be told apart
    // from installation time.
    if (countAsWaited) progress_.AddWaited(static_cast<int32_t>(GetInstallerUiSeams().currentTime() - start));
    return woken == WAIT_OBJECT_0;
}

// Without a dispatcher this counts as nobody having handled the event, so callers take their
// fallback, such as the plain message box in ShowError.
bool WiCallBackHandler::Publish(const Event& event) { return dispatcher_ ? dispatcher_->Publish(event) : false; }

// For "Action [Time]: [1]" the result is "Action ", with the trailing blank kept.
std::wstring GetTemplatePrefix(const std::wstring& message) {
    const size_t end = message.find_first_of(L"[]:");
    return end == std::wstring::npos ? message : message.substr(0, end);
}
