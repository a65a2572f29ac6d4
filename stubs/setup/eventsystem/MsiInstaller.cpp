/*
 * Drives one installation from an open session to its closing and returns the exit code. Run
 * prepares session properties and temporary files, lets the BootstrapperUISequence rows do their
 * setup steps, and then hands over to msiexec, executes directly or walks the user-interface
 * sequence. The exit code reached by then decides on the success dialog, the temporary files and
 * the end message. Whatever is needed from the session must be read before CloseSessionWithin,
 * which gives the handle away; restart, environment broadcast and package cleanup come after it.
 */
#include "stubs/setup/eventsystem/MsiInstaller.h"

#include <msiquery.h>

#include "platform/core/OsVersion.h"
#include "platform/core/Printf.h"
#include "platform/core/RegistryKey.h"
#include "platform/core/ThreadStart.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/bootstrapper/IBootstrapper.h"
#include "stubs/setup/bootstrapper/RebootMachine.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallerMessages.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"
#include "stubs/setup/eventsystem/TempFileRollback.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

namespace {

constexpr UINT kInstallMessageInstallEnd = 0x1B000000;
constexpr uint32_t kInstallMessageTerminate = 0x0D000000;
constexpr DWORD kStillActive = 259;
const wchar_t kTempPackagesKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages";

// The two handles the session-close thread owns from the moment it starts.
struct SessionCloseJob {
    MSIHANDLE record;
    MSIHANDLE session;
};

// Owns the job and deletes it. CloseSessionWithin also calls this directly when no thread could be
// started, so it must not depend on running on a thread of its own.
DWORD WINAPI CloseSessionThread(void* argument) {
    SessionCloseJob* job = static_cast<SessionCloseJob*>(argument);
    try {
        if (job->record)
            MsiCloseHandle(job->record);
        if (job->session)
            MsiCloseHandle(job->session);
    } catch (...) {
        // The close may fail inside the installer; the run has moved on.
    }
    delete job;
    return 0;
}

}  // namespace

MsiInstaller::MsiInstaller(SessionSettings* settings, std::wstring* extractionFolder, UiPipeChannel* channel,
                           PreparingDialog* preparingDialog, const std::wstring& sequenceTable)
    : MsiBaseInstaller(settings, extractionFolder, channel, preparingDialog), sequenceTable_(sequenceTable) {
    InitializeCriticalSection(&lock_);
}

// The subscription ends before the lock is deleted, because OnEvent may need the lock on whichever
// thread publishes.
MsiInstaller::~MsiInstaller() {
    if (subscribedTo_)
        Unsubscribe(subscribedTo_);
    DeleteCriticalSection(&lock_);
}

bool MsiInstaller::HasClientProcessId() const { return settings_->HasClientProcessId(); }

std::wstring MsiInstaller::GetSessionProperty(const std::wstring& name) {
    return GetInstallerProperty(session_, name);
}

// The installer treats a property set to empty text as not set, which is how Run clears its flags.
// The result of the call is dropped.
void MsiInstaller::SetSessionProperty(const std::wstring& name, const std::wstring& value) {
    MsiSetPropertyW(session_, name.c_str(), value.c_str());
}

// An empty condition counts as true without asking the installer, which would answer
// MSICONDITION_NONE. A malformed one gives MSICONDITION_ERROR and so counts as false.
bool MsiInstaller::EvaluateCondition(const std::wstring& condition) {
    if (condition.empty())
        return true;
    return MsiEvaluateConditionW(session_, condition.c_str()) == MSICONDITION_TRUE;
}

bool MsiInstaller::PublishEvent(const Event& event) {
    return dispatcher_ ? dispatcher_->Publish(event) : false;
}

// A row that answers false ends only this read; the caller is not told and goes on with its next
// step.
void MsiInstaller::ReadSequence(const wchar_t* where, bool ordered) {
    MsiTableReader reader(session_);
    const wchar_t* const columns[] = {L"Action", L"Condition", L"Sequence", nullptr};
    const wchar_t* const order[] = {L"Sequence", nullptr};
    reader.Query(sequenceTable_, columns, ordered ? order : nullptr, where);
    // Rows are read first and walked afterwards: a row's action may reopen
    // views of the same database.
    for (const MsiTableRow& row : reader.GetRows()) {
        SequenceRow sequenceRow{row.GetValue(L"Action"), row.GetValue(L"Condition"), row.GetValue(L"Sequence")};
        if (!OnSequenceRow(sequenceRow))
            break;
    }
}

// Rows delivered by a table visitor end in OnSequenceRow just as those of ReadSequence do; columns
// missing at the end stay empty.
bool MsiInstaller::OnRow(const std::vector<std::wstring>& values) {
    SequenceRow row;
    if (values.size() > 0) row.action = values[0];
    if (values.size() > 1) row.condition = values[1];
    if (values.size() > 2) row.sequence = values[2];
    return OnSequenceRow(row);
}

int32_t MsiInstaller::Run() {
    if (!session_)
        return openResult_;

    for (const auto& assignment : settings_->properties) {
        if (IsPreselectingAssignment(assignment.first, assignment.second)) {
            SetSessionProperty(L"Preselected", L"1");
            break;
        }
    }
    SetExternalUiProperties();
    // Manual reset, so a stop signalled before the wait near the end of Run still ends that wait.
    stopEvent_.Reset(CreateEventW(nullptr, TRUE, FALSE, MakeProcessName(L"_sti_evt").c_str()));
    // A name left over from an earlier run of this process keeps its state.
    if (stopEvent_)
        ResetEvent(stopEvent_.Get());
    SetBrowserVersionProperties();

    externalUiPackage_ = !GetSessionProperty(L"TW_LSTMSI").empty();
    const bool uninstaller = !GetSessionProperty(L"TW_UNINSTALLER_CTP").empty();
    const bool uiProcess = !HasClientProcessId();

    bool tempFilesExtracted = false;
    // The rollback list is taken out of the session and held here until the outcome is known:
    // success puts it back for TW_RemoveTempFiles, failure passes it to TempFileRollback.
    std::wstring rollbackList;
    if (uiProcess && !GetSessionProperty(L"TW_FIRSTTEMPFILES").empty()) {
        tempFilesExtracted = true;
        SetSessionProperty(L"TWTEMPFILESEXTRACTED", L"");
        MsiBaseInstaller::DoAction(session_, L"TW_ExtractTempFiles");
        rollbackList = GetSessionProperty(L"TW_TEMP_FILE_ROLLBACK_INFO");
        SetSessionProperty(L"TW_TEMP_FILE_ROLLBACK_INFO", L"");
        SetSessionProperty(L"TWTEMPFILESREMOVED", L"YES");
    }

    if (uiProcess && !uninstaller) {
        SetupOptions* setupOptions = bootstrapper_ ? bootstrapper_->GetSetupOptions() : nullptr;
        if (setupOptions) {
            // INSTALLUILEVEL_BASIC is 3 and contains the bit of INSTALLUILEVEL_NONE (2), so basic
            // must be tested first: 3 gives basic, 2 gives quiet, and 5 (full) matches neither.
            if ((settings_->uiLevel & INSTALLUILEVEL_BASIC) == INSTALLUILEVEL_BASIC)
                setupOptions->SetBasicUi(true);
            else if ((settings_->uiLevel & INSTALLUILEVEL_NONE) != 0)
                setupOptions->SetQuietUi(true);
        }
        if (bootstrapper_ && (bootstrapper_->IsQuietUi() || bootstrapper_->IsBasicUi()))
            ++finalDialogSuppression_;
        SetSessionProperty(L"TW_BOOTSTRAPPER", L"1");
        // By installer convention row -1 is the success dialog, -2 user exit and -3 fatal error.
        // Reading below -1 now makes the failure dialogs known before the setup steps run; the
        // later read of negative rows includes -1.
        ReadSequence(L"`Sequence` < -1", false);
        // The styles apply before any dialog shows.
        ReadControlEventRows(sequenceTable_, L"`Action` = 'TW_SetControlStyle' OR `Action` = 'TW_ChooseTextStyles'");
        MsiBaseInstaller::DoAction(session_, L"TW_DpiContentScale");
        if (dbSupport_)
            dbSupport_->SetSetupOptions(setupOptions);
        ReadControlEventRows(L"BootstrapperUISequence", L"`Sequence` >= 0");
        SetSessionProperty(L"TW_BOOTSTRAPPER", L"");
        if (finalDialogSuppression_ > 0)
            --finalDialogSuppression_;
    }

    success_ = exitCode_ == 0 || exitCode_ == ERROR_FUNCTION_NOT_CALLED;
    bool environmentChanges = false;
    if (success_ && !HandOverToMsiexec(!externalUiPackage_, true)) {
        ReadSequence(L"`Sequence` < 0", false);
        if (HasClientProcessId() || settings_->setupReducedUi) {
            if (!GetSessionProperty(L"TW_FIRSTTEMPFILES").empty()) {
                SetSessionProperty(L"TWTEMPFILESREMOVED", L"YES");
                SetSessionProperty(L"TW_TEMP_FILE_ROLLBACK_INFO", L"");
            }
            if (dualMode_ && settings_->GetProperty(L"MSIINSTALLPERUSER") == L"1")
                SetSessionProperty(L"ALLUSERS", L"");
            if (!GetSessionProperty(L"TW_EXTERNALUIUNINSTALLERNAME").empty()) {
                const std::wstring uninstaller = GetUninstallerPath();
                if (!uninstaller.empty())
                    SetSessionProperty(L"TW_UNINSTALLER", uninstaller);
            }
            // Levels 2 (none) and 3 (basic) both have this bit. A reduced-UI run without a client
            // process takes ExecuteAction whatever its level.
            const bool install = HasClientProcessId() && (settings_->uiLevel & INSTALLUILEVEL_NONE) != 0;
            DoAction(install ? L"INSTALL" : L"ExecuteAction");
            InstallUninstallerCopy();
        } else {
            if (!ConfirmStart())
                return kStartDeclined;
            if (dualMode_ && settings_->GetProperty(L"MSIINSTALLPERUSER") == L"1")
                SetSessionProperty(L"ALLUSERS", L"");
            // HasClientProcessId asks settings_, not this session property, so the run still
            // counts as the UI process further down.
            SetSessionProperty(L"CLIENTPROCESSID", WFormat(L"%lu", GetCurrentProcessId()));
            // These rows are run, so their order matters. A row with sequence 0 falls in neither
            // this read nor the negative one.
            ReadSequence(L"`Sequence` > 0", true);
            ++finalDialogSuppression_;
            ProcessPostActions();
            // Asked while the session is open; by the time of the broadcast session_ is 0.
            environmentChanges = IsWindowsVistaOrLater() && EnvironmentChanges();
        }
    }

    if (!HasClientProcessId()) {
        if (exitCode_ == 0 || exitCode_ == ERROR_FUNCTION_NOT_CALLED) {
            PublishEvent(Event(EventIds::TwSetWIRetCode, 0));
            if (!successDialog_.empty() && EvaluateCondition(successCondition_))
                RunFinalDialog(successDialog_);
            if (tempFilesExtracted) {
                // Both properties were overridden for the length of the sequence and have to be
                // put back before the removal action runs.
                SetSessionProperty(L"TWTEMPFILESREMOVED", L"");
                SetSessionProperty(L"TW_TEMP_FILE_ROLLBACK_INFO", rollbackList);
                MsiBaseInstaller::DoAction(session_, L"TW_RemoveTempFiles");
            }
        } else if (tempFilesExtracted && !rollbackList.empty()) {
            TempFileRollback(rollbackList);
        }
        ++finalDialogSuppression_;
        ProcessPostActions();
    }

    // Both flags are read now because the session is gone when they are used.
    const bool closeAll = !GetSessionProperty(L"TwCloseAllHandles").empty();
    const bool clearTemp = !GetSessionProperty(L"TwClearTemp").empty();

    MSIHANDLE endRecord = MsiCreateRecord(3);
    // Field 3 carries the outcome: 1602 gives "2", 1603 gives "3", and every other code, 1626
    // among them, gives "1".
    const wchar_t* outcome = exitCode_ == ERROR_INSTALL_USEREXIT ? L"2"
                             : exitCode_ == ERROR_INSTALL_FAILURE ? L"3"
                                                                   : L"1";
    MsiRecordSetStringW(endRecord, 3, outcome);
    if (embeddedUi_.HasHandler())
        embeddedUi_.Feed(kInstallMessageInstallEnd, endRecord);

    if (callback_)
        callback_->OnTerminate(kInstallMessageTerminate, std::wstring(), 0);
    else if (stopEvent_)
        SetEvent(stopEvent_.Get());  // nobody else would end the wait below

    const std::wstring database = GetSessionProperty(L"DATABASE");
    // GetCloseTimeout is evaluated as an argument, thus while session_ is still open. endRecord
    // must not be used after this call, since the close owns it.
    CloseSessionWithin(endRecord, GetCloseTimeout());
    if (closeAll)
        MsiCloseAllHandles();
    // Only a subscribed object can receive TwStopINST; otherwise the wait
    // would never end.
    if (stopEvent_ && (subscribedTo_ || !callback_))
        WaitForSingleObject(stopEvent_.Get(), INFINITE);

    if (success_) {
        if (!handedToMsiexec_ && callback_ && callback_->AskReboot()) {
            restartStarted_ = RebootMachine();
        } else if (environmentChanges) {
            DWORD_PTR answer = 0;
            // The limit that CloseSessionWithin stored serves again, but here it applies to each
            // top-level window in turn, so the whole broadcast can take longer. A negative value
            // means no limit.
            int timeout = closeTimeout_;
            SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                                SMTO_ABORTIFHUNG, timeout < 0 ? INFINITE : static_cast<UINT>(timeout), &answer);
        }
    }
    CloseSession();
    // Uses the DATABASE value read before the close. When the registry key cannot be opened, the
    // cleanup is skipped.
    if (clearTemp && !HasClientProcessId()) {
        RegistryKey tempPackages(kTempPackagesKey, HKEY_LOCAL_MACHINE, false, KEY_WOW64_64KEY);
        if (tempPackages.IsOpen())
            RunTempPackageCleanup(database);
    }
    return exitCode_;
}

void MsiInstaller::CloseSessionWithin(MSIHANDLE endRecord, int timeout) {
    closeTimeout_ = timeout;
    // From here the close thread owns both handles: they are closed exactly
    // once, by it, even when it outlives the time limit.
    SessionCloseJob* job = new SessionCloseJob{endRecord, session_};
    // Cleared at once, so that nothing on this thread uses a handle the close thread may already
    // be closing.
    session_ = 0;
    HANDLE thread = StartThread(&CloseSessionThread, job);
    if (!thread) {
        CloseSessionThread(job);
        return;
    }
    // A thread that has already ended needs no wait. A timeout of 500 waits half a second at most,
    // -1 until the close is done. CloseHandle gives up only the thread's handle, so a slow close
    // carries on.
    DWORD exitCode = 0;
    if (GetExitCodeThread(thread, &exitCode) && exitCode == kStillActive)
        WaitForSingleObject(thread, timeout < 0 ? INFINITE : static_cast<DWORD>(timeout));
    CloseHandle(thread);
}

// One matching component is enough. INSTALLSTATE_ABSENT is 2, so a planned state of local (3),
// source (4) or default (5) counts, while removal (2) and unknown (-1) do not. A failed query
// answers false.
bool MsiInstaller::EnvironmentChanges() {
    MsiTableReader reader(session_);
    const wchar_t* const columns[] = {L"Environment", L"Component_", nullptr};
    if (!reader.Query(L"Environment", columns, nullptr, nullptr))
        return false;
    for (const MsiTableRow& row : reader.GetRows()) {
        INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
        INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
        if (MsiGetComponentStateW(session_, row.GetValue(L"Component_").c_str(), &installed, &action) ==
                ERROR_SUCCESS &&
            action > INSTALLSTATE_ABSENT)
            return true;
    }
    return false;
}
