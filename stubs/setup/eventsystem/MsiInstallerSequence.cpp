// The walk of the user-interface sequence: rows, actions and their results.
#include "stubs/setup/eventsystem/MsiInstaller.h"

#include <cwchar>

#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/UiPipeChannel.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

namespace {

const wchar_t* const kPreselectingNames[] = {
    L"ADDDEFAULT",    L"ADDLOCAL",       L"ADDSOURCE",      L"ADVERTISE",  L"COMPADDLOCAL",
    L"COMPADDSOURCE", L"COMPADDDEFAULT", L"FILEADDLOCAL",   L"FILEADDSOURCE", L"PATCH",
    L"REINSTALL",     L"REINSTALLMODE",  L"REMOVE",
};

const wchar_t* const kPrerequisiteActions[] = {
    L"TW_DownloadPrereq", L"TW_ExtractPrereq", L"TW_InstallPrerequisite", L"TW_InstallPostPrerequisite",
};

constexpr int kDefaultCloseTimeout = 500;
constexpr int kModalDialogAttribute = 2;

bool IsOneOf(const std::wstring& name, const wchar_t* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (name == names[i])
            return true;
    return false;
}

// ERROR_FUNCTION_NOT_CALLED is what the installer returns for an action it cannot find, so a row
// that names a missing action does not count as a failure.
bool IsSuccessCode(int32_t code) { return code == 0 || code == ERROR_FUNCTION_NOT_CALLED; }

}  // namespace

// Empty text gives 500 and "-1" is passed on as -1. Other text is read up to its first non-digit,
// so "250ms" gives 250 and text without a leading number gives 0.
int ParseCloseTimeout(const std::wstring& text) {
    if (text.empty())
        return kDefaultCloseTimeout;
    if (text == L"-1")
        return -1;
    return static_cast<int>(wcstol(text.c_str(), nullptr, 10));
}

// Names are compared exactly, case included. An empty value assigns nothing, so it does not count
// as a preselection.
bool IsPreselectingAssignment(const std::wstring& name, const std::wstring& value) {
    return !value.empty() && IsOneOf(name, kPreselectingNames, sizeof kPreselectingNames / sizeof *kPreselectingNames);
}

int MsiInstaller::GetCloseTimeout() { return ParseCloseTimeout(GetSessionProperty(L"TW_CLOSE_TIMEOUT")); }

bool MsiInstaller::OnSequenceRow(const SequenceRow& row) {
    if (RememberFinalDialog(row))
        return true;
    EnterCriticalSection(&lock_);
    // The row is stored before it runs, because running it can lead to ReplayFromCurrentDialog,
    // which searches this list and must find the rows up to the present one.
    sequenceRows_.push_back(row);
    LeaveCriticalSection(&lock_);
    return RunSequenceRow(row);
}

// Rows numbered -1 to -3 are kept for the end of the sequence and do not run in the walk; true
// tells OnSequenceRow that the row is dealt with. Text that is not a number reads as 0 and so
// counts as an ordinary row.
bool MsiInstaller::RememberFinalDialog(const SequenceRow& row) {
    switch (wcstol(row.sequence.c_str(), nullptr, 10)) {
    case -3:
        fatalErrorDialog_ = row.action;
        fatalErrorCondition_ = row.condition;
        return true;
    case -2:
        userExitDialog_ = row.action;
        userExitCondition_ = row.condition;
        return true;
    case -1:
        successDialog_ = row.action;
        successCondition_ = row.condition;
        return true;
    default:
        return false;
    }
}

// A row whose condition does not hold counts as done, so it gives true and the walk goes on. False
// means that the post actions or the row's action ended the sequence.
bool MsiInstaller::RunSequenceRow(const SequenceRow& row) {
    if (!EvaluateCondition(row.condition))
        return true;
    if (!ProcessPostActions())
        return false;
    // The count tells afterwards whether the action sent the user back. Starting from 0 it becomes
    // 1; if it is still 1 after DoAction, it drops to 0 and the result stands. If the action
    // itself brought it to 0, the result is dropped and the rows are replayed.
    ++rowNesting_;
    const int32_t level = settings_->uiLevel;
    // This tests a bit, not the whole value: levels 2 (none) and 3 (basic) both contain it, 4
    // (reduced) and 5 (full) do not.
    if ((level & INSTALLUILEVEL_NONE) != 0 &&
        IsOneOf(row.action, kPrerequisiteActions, sizeof kPrerequisiteActions / sizeof *kPrerequisiteActions)) {
        --rowNesting_;
        return true;
    }
    const bool result = DoAction(row.action);
    if (rowNesting_ > 0) {
        --rowNesting_;
        return result;
    }
    // The execute phase lowered the count: the user goes back to a dialog.
    return ReplayFromCurrentDialog();
}

// Runs the recorded rows again from the first one whose action is the current dialog. If no row
// matches, the copy is empty and the result is true.
bool MsiInstaller::ReplayFromCurrentDialog() {
    std::wstring dialog;
    EnterCriticalSection(&lock_);
    dialog = currentDialog_;
    LeaveCriticalSection(&lock_);

    size_t start = 0;
    while (start < sequenceRows_.size() && sequenceRows_[start].action != dialog)
        ++start;
    // A dialog with its own TW_Init_ row starts two rows earlier, so that its preparation runs
    // again too: with the dialog at index 7 and its init row at 6, the replay starts at 5.
    if (start < sequenceRows_.size() && start >= 2 && sequenceRows_[start - 1].action == L"TW_Init_" + dialog)
        start -= 2;
    // Walk a copy: an action run below may read a sequence and grow the list.
    const std::vector<SequenceRow> rows(sequenceRows_.begin() + static_cast<std::ptrdiff_t>(start),
                                        sequenceRows_.end());
    for (const SequenceRow& row : rows)
        if (!RunSequenceRow(row))
            return false;
    return true;
}

// Both paths leave their code in exitCode_, and AfterAction turns it into "go on" or "stop". When
// CheckBeforeAction refuses, the action is not run and exitCode_ holds the code of the failed
// InstallValidate.
bool MsiInstaller::DoAction(const std::wstring& name) {
    if (name == L"ExecuteAction" && !HasClientProcessId()) {
        exitCode_ = ExecuteAction();
        return AfterAction();
    }
    if (CheckBeforeAction(name)) {
        exitCode_ = static_cast<int32_t>(MsiBaseInstaller::DoAction(session_, name));
        // The chosen edition changes the features: the cache starts afresh.
        if (exitCode_ == 0 && name == L"TW_SKU_APPLY") {
            FeatureTableCache::Clear();
            FeatureTableCache::Load(dbSupport_);
        }
    }
    return AfterAction();
}

// Runs InstallValidate ahead of a modal dialog while costing is unfinished, provided
// TwEarlyValidate is set. Attributes of 3 contain the modal bit 2 and lead to validation; 1 does
// not, nor does a name without attributes in the Dialog table.
bool MsiInstaller::CheckBeforeAction(const std::wstring& name) {
    // This load stands before the early returns, so it happens whether or not early validation is
    // switched on.
    if (name == L"CostFinalize")
        FeatureTableCache::Load(dbSupport_);
    if (GetSessionProperty(L"TwEarlyValidate").empty() || GetSessionProperty(L"CostingComplete") != L"0")
        return true;
    const std::wstring attributes = GetTableValue(session_, L"Dialog", L"Dialog", L"Attributes", name);
    if (attributes.empty() || (wcstol(attributes.c_str(), nullptr, 10) & kModalDialogAttribute) == 0)
        return true;
    exitCode_ = static_cast<int32_t>(MsiBaseInstaller::DoAction(session_, L"InstallValidate"));
    PublishEvent(Event(EventIds::CostsChanged));
    return exitCode_ == 0;
}

// Only user exit and failure count as stopped. With a client process the code goes to the channel
// and no dialog is shown here. While final dialogs are suppressed only 0 continues, so
// ERROR_FUNCTION_NOT_CALLED then sets success_ and still returns false.
bool MsiInstaller::AfterAction() {
    success_ = IsSuccessCode(exitCode_);
    const bool stopped = exitCode_ == ERROR_INSTALL_USEREXIT || exitCode_ == ERROR_INSTALL_FAILURE;
    if (HasClientProcessId()) {
        if (channel_)
            channel_->SetFinalResult(static_cast<uint32_t>(exitCode_));
        return !stopped;
    }
    if (finalDialogSuppression_ > 0)
        return exitCode_ == 0;
    if (!stopped)
        return true;
    if (callback_)
        callback_->SuppressReboot();
    // The waiting post actions are dropped and both return codes set to 0 before the final dialog
    // runs, so nothing queued for the abandoned sequence is left when it opens.
    EnterCriticalSection(&lock_);
    postActions_.clear();
    LeaveCriticalSection(&lock_);
    PublishEvent(Event(EventIds::TwSetPostActionRet, 0));
    PublishEvent(Event(EventIds::TwSetWIRetCode, 0));
    RunFinalDialog(exitCode_ == ERROR_INSTALL_USEREXIT ? userExitDialog_ : fatalErrorDialog_);
    return false;
}

bool MsiInstaller::RunFinalDialog(const std::wstring& dialog) {
    if (dialog.empty())
        return false;
    // The dialog's own result is not stored, so exitCode_ keeps the code that ended the sequence.
    MsiBaseInstaller::DoAction(session_, dialog);
    return true;
}
