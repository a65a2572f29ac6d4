// MsiBaseInstaller: the execute phase in a second instance of this program,
// connected to this process by a pipe that the installer thread serves.
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"

#include <msiquery.h>
#include <algorithm>
#include <deque>
#include <set>

#include "platform/core/Holders.h"
#include "platform/core/PathUtil.h"
#include "platform/core/Printf.h"
#include "platform/core/ThreadStart.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/ChildCommandLine.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/ExecutePhaseSeams.h"
#include "stubs/setup/eventsystem/FeatureActionLists.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "stubs/setup/eventsystem/UiPipeChannel.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

namespace {

// 1602. Both launch paths also answer it when the shell start fails for a reason other than a
// refusal, so the run then ends as cancelled by the user.
constexpr int32_t kUserExit = ERROR_INSTALL_USEREXIT;
constexpr int32_t kInstallFailure = ERROR_INSTALL_FAILURE;
// NOCLOSEPROCESS makes the shell fill hProcess, which LaunchFastOem needs for its wait and the
// exit code. NO_UI keeps the shell from showing an error box of its own.
constexpr DWORD kFastOemMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
// The process handle is kept so that the pipe's client can be checked
// against the started child and a child that dies unconnected is noticed.
constexpr DWORD kElevatedMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
constexpr UINT kWordCountProperty = 15;  // PID_WORDCOUNT
// Tested as a bit, not compared: a word count of 10 (8 + 2) matches just as 8 does.
constexpr INT kNoElevationNeeded = 8;
// A path that does not fit makes MsiGetTargetPathW fail, and DecideElevation then passes over that
// folder.
constexpr DWORD kTargetPathChars = 1000;
constexpr int kFullUiLevel = 5;
// Error 1702: the installer must restart the system to finish.
constexpr int kRestartRequiredMessage = 1702;

// Names missing from this list are still sent; GetExecutePropertiesInOrder puts them after these,
// sorted by name.
const wchar_t* const kExecutePropertyOrder[] = {
    L"CLIENTPROCESSID", L"CHAINERUIPROCESSID", L"ACTION",   L"EXECUTEACTION", L"SECONDSEQUENCE", L"CLIENTUILEVEL",
    L"ADDLOCAL",        L"REMOVE",             L"ADVERTISE", L"ADDSOURCE",     L"ADDDEFAULT",
};

// Taken from the session at launch time, because a value set there need not stand among the
// arguments that are copied unchanged. Empty ones are left out.
const wchar_t* const kReducedUiSessionProperties[] = {L"TW_UNINSTALLER", L"TRANSFORMS", L"MSINEWINSTANCE"};

// Serves both as the CLIENTPROCESSID value and as the name the pipe is opened with, so the two
// must stay the same text: process 4242 opens "4242" and "4242Chainer".
std::wstring ProcessIdText() { return WFormat(L"%lu", GetCurrentProcessId()); }

// Name, equals sign and value are encoded together, so that the assignment travels as one argument
// whatever the value contains.
std::wstring Assignment(const std::wstring& name, const std::wstring& value) {
    return EncodeChildArgument(name + L"=" + value);
}

// Lives in LaunchWithPipe's stack frame together with the channel it points to. That function must
// therefore not return before the thread has ended.
struct ChainerJob {
    MsiBaseInstaller* installer;
    UiPipeChannel* channel;  // opened by the starting thread, so that ending it never races its creation
};

// The thread's exit code carries the chained packages' result back to LaunchWithPipe. It stays 0
// when no result came, which leaves the execute process's own result in force.
DWORD WINAPI ChainerPipeThread(void* argument) {
    ChainerJob* job = static_cast<ChainerJob*>(argument);
    DWORD result = 0;
    try {
        job->installer->PublishChainerThread(GetCurrentThreadId());
        bool received = false;
        const int32_t served = job->installer->ServeUiPipe(*job->channel, &received);
        // ServeUiPipe answers 1603 when nothing was received. Without this test, a run whose
        // chained packages never reported would turn from success into failure.
        if (received) result = static_cast<DWORD>(served);
        job->installer->PublishChainerThread(0);
        job->channel->Shutdown();
    } catch (...) {
        // A thread routine is a boundary; the execute phase's own result stands.
    }
    return result;
}

}  // namespace

// Without a dispatcher the answer is false, which OnElevationRefused reads as "not cancelled".
bool MsiBaseInstaller::PublishToDispatcher(const Event& event) {
    return dispatcher_ ? dispatcher_->Publish(event) : false;
}

void MsiBaseInstaller::PublishChainerThread(DWORD threadId) {
    PublishToDispatcher(Event(EventIds::ReportChainedPackages, static_cast<int32_t>(threadId)));
}

void MsiBaseInstaller::AddFeatureArguments() {
    FeatureActionLists lists;
    lists.Load(dbSupport_);
    const std::wstring pid = ProcessIdText();
    const std::wstring mode = GetModeAction();
    // The "Chainer" suffix must match the one LaunchWithPipe uses when it opens the second pipe,
    // or the chained packages' client would look for a pipe that does not exist.
    const std::pair<const wchar_t*, std::wstring> entries[] = {
        {L"CLIENTPROCESSID", pid},
        {L"CHAINERUIPROCESSID", pid + L"Chainer"},
        {L"ACTION", mode},
        {L"EXECUTEACTION", mode},
        {L"SECONDSEQUENCE", L"1"},
        {L"CLIENTUILEVEL", L"0"},
        {L"ADDLOCAL", lists.GetLocal()},
        {L"REMOVE", lists.GetRemove()},
        {L"ADVERTISE", lists.GetAdvertise()},
        {L"ADDSOURCE", lists.GetSource()},
        {L"ADDDEFAULT", lists.GetDefault()},
    };
    // emplace leaves an existing entry alone. A second call therefore keeps the feature lists of
    // the first one unless the map was emptied in between.
    for (const auto& entry : entries)
        executeProperties_.emplace(entry.first, entry.second);
}

// The map has no order of its own, so the remaining names pass through a set to give the same
// command line each time. With REMOVE, ZED, ACTION and ALPHA present, the result is ACTION,
// REMOVE, ALPHA, ZED.
std::vector<std::pair<std::wstring, std::wstring>> MsiBaseInstaller::GetExecutePropertiesInOrder() const {
    std::vector<std::pair<std::wstring, std::wstring>> ordered;
    std::set<std::wstring> rest;
    for (const auto& entry : executeProperties_)
        rest.insert(entry.first);
    for (const wchar_t* name : kExecutePropertyOrder) {
        const auto found = executeProperties_.find(name);
        if (found == executeProperties_.end())
            continue;
        ordered.emplace_back(found->first, found->second);
        rest.erase(found->first);
    }
    for (const std::wstring& name : rest)
        ordered.emplace_back(name, executeProperties_.at(name));
    return ordered;
}

// Builds one of two forms. With setupReducedUi the original arguments are repeated in full and a
// few session values added; otherwise only the arguments that are not assignments are kept and the
// properties come from the session and the forwarder. In both forms the forwarder's list goes
// last.
std::vector<std::wstring> MsiBaseInstaller::BuildExecuteCommandLine() {
    // A run built without a command line (by the setup program) still names
    // its package for the child.
    std::deque<std::wstring> targetOnly;
    const bool hasArguments = settings_->arguments && !settings_->arguments->empty();
    if (!hasArguments) {
        const wchar_t* option = settings_->action == InstallActionAdmin       ? L"/a"
                                : settings_->action == InstallActionUninstall ? L"/x"
                                                                              : L"/i";
        // The product code stands in when there is no package path, as when a product is removed
        // by its code alone. With both empty, the child gets properties but no option or target.
        const std::wstring& target = settings_->packagePath.empty() ? settings_->productCode : settings_->packagePath;
        if (!target.empty())
            targetOnly = {option, target};
    }
    const std::deque<std::wstring>& arguments = hasArguments ? *settings_->arguments : targetOnly;
    std::vector<std::wstring> list;
    // The forwarder outlives this call, so its list and its record of handled names are emptied
    // first. Otherwise a second attempt would repeat the old assignments or skip names as already
    // offered.
    forwarder_.ClearForwarded();
    forwarder_.ClearHandledNames();
    forwarder_.SetDbSupport(dbSupport_);
    if (settings_->setupReducedUi) {
        // Every argument travels as it is: the child splits each back unchanged.
        for (const std::wstring& argument : arguments)
            list.push_back(EncodeChildArgument(argument));
        // AddFeatureArguments is not called in this branch, so the two values that name the pipes
        // are written here.
        const std::wstring pid = ProcessIdText();
        list.push_back(Assignment(L"CLIENTPROCESSID", pid));
        list.push_back(Assignment(L"CHAINERUIPROCESSID", pid + L"Chainer"));
        // Only the value 1 is passed on. A false, empty or failed condition adds nothing.
        if (session_ && MsiEvaluateConditionW(session_, L"ALLUSERS = 1") == MSICONDITION_TRUE)
            list.push_back(L"ALLUSERS=1");
        for (const wchar_t* name : kReducedUiSessionProperties) {
            const std::wstring value = GetInstallerProperty(session_, name);
            if (!value.empty())
                list.push_back(Assignment(name, value));
        }
        // Sorted because setupProperties_ is unordered; the child's arguments then have the same
        // order in each run.
        std::vector<std::pair<std::wstring, std::wstring>> setup(setupProperties_.begin(), setupProperties_.end());
        std::sort(setup.begin(), setup.end());
        for (const auto& entry : setup)
            forwarder_.AddProperty(entry.first, &entry.second);
    } else {
        // Property assignments are not repeated: the forwarded properties
        // carry the values the UI phase ended with.
        for (const std::wstring& argument : arguments) {
            // From "/i", "setup.msi" and "INSTALLDIR=C:\App" the first two are kept; the third can
            // only arrive through the properties added below.
            if (argument.find(L'=') == std::wstring::npos)
                list.push_back(EncodeChildArgument(argument));
        }
        // An assignment of this name on the command line was dropped by the loop above, so it is
        // written again from the session.
        const std::wstring externalUi = GetInstallerProperty(session_, L"TW_LSTMSI");
        if (!externalUi.empty())
            list.push_back(Assignment(L"TW_LSTMSI", externalUi));
        // Runs before CollectForwardedProperties, so that an override finds executeProperties_
        // already filled.
        AddFeatureArguments();
        CollectForwardedProperties();
        // Without CLIENTPROCESSID the child would be a UI process of its own
        // and start an execute process in turn: whatever the variant
        // collected, the execute properties travel (offered names are skipped).
        for (const auto& entry : GetExecutePropertiesInOrder())
            forwarder_.AddProperty(entry.first, &entry.second);
    }
    const std::vector<std::wstring>& forwarded = forwarder_.GetForwarded();
    list.insert(list.end(), forwarded.begin(), forwarded.end());
    return list;
}

// HoldBackArguments may take entries out of the list; those reach the child over the pipe. The
// FASTOEM pass has no pipe, so it is considered only when nothing was held back. Both ways end in
// TakeRestartResult, so the caller sees a restart code as 0.
int32_t MsiBaseInstaller::ExecuteAction() {
    std::vector<std::wstring> list = BuildExecuteCommandLine();
    std::vector<std::wstring> heldBack;
    HoldBackArguments(list, heldBack);
    if (heldBack.empty() && CanUseFastOem())
        return TakeRestartResult(LaunchFastOem(list));
    return TakeRestartResult(LaunchWithPipe(list, heldBack));
}

// 3010 becomes 0 with restartNeeded_ set, 1641 becomes 0 with restartStarted_ set as well, and a
// code such as 1603 passes through unchanged.
int32_t MsiBaseInstaller::TakeRestartResult(int32_t result) {
    if (result != ERROR_SUCCESS_REBOOT_REQUIRED && result != ERROR_SUCCESS_REBOOT_INITIATED)
        return result;
    restartNeeded_ = true;
    if (result == ERROR_SUCCESS_REBOOT_INITIATED) {
        // The restart is on its way: nobody is asked again.
        restartStarted_ = true;
    } else if (callback_) {
        // The restart question at the end of the run follows the callback's
        // requests; Windows Installer asks for one with this user message.
        ScopedMsiHandle record(MsiCreateRecord(1));
        // If no record can be created, only the callback misses the request; restartNeeded_ is
        // already set.
        if (record) {
            MsiRecordSetInteger(record.Get(), 1, kRestartRequiredMessage);
            callback_->OnRecordMessage(INSTALLMESSAGE_USER, record.Get());
        }
    }
    return ERROR_SUCCESS;
}

void MsiBaseInstaller::NoteSessionRestart() {
    if (!session_)
        return;
    // Sets the flag but never clears it, so a restart noted by the execute phase is not lost when
    // the session itself asks for none.
    if (MsiGetMode(session_, MSIRUNMODE_REBOOTATEND) || MsiGetMode(session_, MSIRUNMODE_REBOOTNOW))
        restartNeeded_ = true;
}

// The text starts with a space because it is appended directly to the joined arguments. A non-zero
// platform gives, for example, " ARPSIZE=2048 TwProductCode64={...} FASTOEM=1 /qn". Without
// dbSupport_ the size is 0 and the name has no 64.
void MsiBaseInstaller::AppendExecuteArguments(std::wstring& commandLine) {
    const int64_t size = dbSupport_ ? dbSupport_->GetTotalRequiredSpace() : 0;
    const uint16_t platform = dbSupport_ ? dbSupport_->GetPackagePlatform() : 0;
    commandLine += WFormat(L" ARPSIZE=%I64d ", size);
    commandLine += platform != 0 ? L"TwProductCode64" : L"TwProductCode";
    commandLine += L"=" + GetInstallerProperty(session_, L"ProductCode") + L" FASTOEM=1 /qn";
}

int32_t MsiBaseInstaller::LaunchFastOem(const std::vector<std::wstring>& list) {
    // These actions run in this session, before the child is started. ERROR_FUNCTION_NOT_CALLED
    // means that the package has no such action and does not stop the launch; another error ends
    // the phase before anything is installed.
    UINT searched = DoAction(session_, L"TW_AppSearchEx");
    if (searched == ERROR_SUCCESS)
        searched = DoAction(session_, L"TW_VerifyPrereq");
    if (searched != ERROR_SUCCESS && searched != ERROR_FUNCTION_NOT_CALLED)
        return static_cast<int32_t>(searched);

    // No messages come back from this child, so the window gets its text now, and the cancel
    // button is hidden because this thread only waits and could not pass a cancel on.
    PublishToDispatcher(Event(EventIds::ActionText, dbSupport_ ? dbSupport_->GetUiText(L"InstallMessage") : L""));
    PublishToDispatcher(Event(EventIds::SetProperty, L"FASTOEM", L"1"));
    Event hideCancel(EventIds::TwCancelShow, 0);
    hideCancel.Param1 = 0;
    PublishToDispatcher(hideCancel);

    const ExecutePhaseSeams& seams = GetExecutePhaseSeams();
    const std::wstring program = seams.executablePath();
    std::wstring parameters = JoinChildArguments(list);
    AppendExecuteArguments(parameters);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = kFastOemMask;
    info.hwnd = GetForegroundWindow();
    info.lpVerb = seams.elevationExists() ? L"runas" : nullptr;
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!seams.shellExecuteEx(&info) || !info.hProcess)
        return kUserExit;
    ScopedHandle process(info.hProcess);
    DWORD code = static_cast<DWORD>(kInstallFailure);
    // Set again here because a failed wait or query must not leave another value in code. The wait
    // has no time limit and blocks the installer thread until the child ends.
    if (WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.Get(), &code))
        code = static_cast<DWORD>(kInstallFailure);
    // All other codes get the uninstaller copy, including 3010 and 1641, which are successes with
    // a restart.
    if (code != static_cast<DWORD>(kInstallFailure) && code != static_cast<DWORD>(kUserExit))
        InstallUninstallerCopy();
    return static_cast<int32_t>(code);
}

// The order matters: the pipe exists before the child starts, so the child finds it; the expected
// peer is set before serving; the held-back arguments are answered before the messages are served;
// and the chainer thread has ended before the function returns.
int32_t MsiBaseInstaller::LaunchWithPipe(const std::vector<std::wstring>& list,
                                         const std::vector<std::wstring>& heldBack) {
    const std::wstring pid = ProcessIdText();
    UiPipeChannel channel;
    // Somebody else holds the name: a child would talk to that server.
    if (!channel.Open(true, pid))
        return kInstallFailure;

    const ExecutePhaseSeams& seams = GetExecutePhaseSeams();
    const std::wstring program = seams.executablePath();
    const std::wstring parameters = JoinChildArguments(list);
    // For SYSTEM the test stops at the first part, so NeedsElevation is not called and
    // elevationNeeded_ keeps its former value.
    const bool elevate = GetInstallerProperty(session_, L"LogonUser") != L"SYSTEM" && NeedsElevation() &&
                         seams.elevationExists();
    ScopedHandle child;
    DWORD childId = 0;
    if (elevate) {
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = kElevatedMask;
        info.hwnd = GetForegroundWindow();
        info.lpVerb = L"runas";
        info.lpFile = program.c_str();
        info.lpParameters = parameters.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (!seams.shellExecuteEx(&info) || !info.hProcess) {
            if (info.hProcess)
                CloseHandle(info.hProcess);
            channel.Shutdown();
            return OnElevationRefused();
        }
        child.Reset(info.hProcess);
        childId = GetProcessId(info.hProcess);
    } else {
        // A modifiable string, because CreateProcessW may write into the command line. The program
        // comes first as the child's argument zero, although its path is also passed separately.
        std::wstring commandLine = EncodeChildArgument(program) + L" " + parameters;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!seams.createProcess(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process)) {
            // Nobody will ever connect: do not wait on the pipe.
            const DWORD error = GetLastError();
            // The error is read before this call, since closing the pipe can overwrite it.
            channel.Shutdown();
            return error != 0 ? static_cast<int32_t>(error) : kInstallFailure;
        }
        if (process.hThread)
            CloseHandle(process.hThread);
        child.Reset(process.hProcess);
        childId = process.dwProcessId;
    }
    channel.ExpectPeer(childId, child.Get());

    // The chained packages' client is not known in advance: that pipe checks
    // no process id, but it is local-only, one instance and limited to this
    // user, the Administrators and SYSTEM, and a child that dies ends its wait.
    UiPipeChannel chainerChannel;
    chainerChannel.ExpectPeer(0, child.Get());
    ChainerJob chainerJob{this, &chainerChannel};
    ScopedHandle chainer;
    // When this pipe cannot be opened no thread is started, and the execute phase goes on without
    // serving chained packages.
    if (HasChainedPackages() && chainerChannel.Open(true, pid + L"Chainer"))
        chainer.Reset(StartThread(&ChainerPipeThread, &chainerJob));

    bool received = false;
    // Stays 1603 when the held-back arguments cannot be delivered, because serving is then
    // skipped.
    int32_t result = kInstallFailure;
    // A child lost before it fetched its arguments shows as a lost peer below.
    if (heldBack.empty() || channel.AnswerMoreData(JoinChildArguments(heldBack)))
        result = ServeUiPipe(channel, &received);

    if (chainer) {
        DWORD chainerResult = 0;
        // A zero timeout only asks whether the thread has already finished. Its result counts only
        // after a successful main phase: 0 with a chained 3010 gives 3010, while a main 1603
        // remains 1603.
        if (WaitForSingleObject(chainer.Get(), 0) == WAIT_OBJECT_0) {
            if (result == 0 && GetExitCodeThread(chainer.Get(), &chainerResult))
                result = static_cast<int32_t>(chainerResult);
        } else {
            // The thread may still be waiting for a client. This process connects as one and asks
            // it to close, which ends that wait; the chained result is not used in this case.
            UiPipeChannel closer;
            if (closer.Open(false, pid + L"Chainer"))
                closer.RequestClose();
            closer.Shutdown();
            // Needed even when the connection failed: the thread still uses chainerJob and
            // chainerChannel from this frame.
            WaitForSingleObject(chainer.Get(), INFINITE);
        }
    }
    channel.Shutdown();
    return result;
}

// Runs on the installer thread for the execute process and on the chainer thread for chained
// packages; both report to the same callback_. Without a callback each message is answered with 0.
int32_t MsiBaseInstaller::ServeUiPipe(UiPipeChannel& channel, bool* receivedResult) {
    WiCallBackHandler* callback = callback_;
    const UiPipeChannel::ServeResult served = channel.Serve([callback](uint32_t type, const std::wstring& text) {
        return callback ? callback->OnMessage(type, text.c_str()) : 0;
    });
    if (receivedResult)
        *receivedResult = served.resultReceived;
    return served.resultReceived ? static_cast<int32_t>(served.result) : kInstallFailure;
}

// Returning 0 sends the user back to a dialog, 1602 ends the run. Going back needs an empty
// TwExitNoElevation, an open sequence row and full UI, so uiLevel 3 gives 1602 at once.
int32_t MsiBaseInstaller::OnElevationRefused() {
    if (!IsPropertyEmpty(L"TwExitNoElevation") || rowNesting_ <= 0 || settings_->uiLevel < kFullUiLevel)
        return kUserExit;
    // True means that the cancel dialog ended with the user leaving.
    if (PublishToDispatcher(Event(EventIds::WaitForExecuteProcess, L"CancelDlg")))
        return kUserExit;
    const std::wstring resume = GetInstallerProperty(session_, L"TwNoElevationResume");
    if (!resume.empty()) {
        // A name that is not among the remembered rows is ignored, and currentDialog_ stays as it
        // is.
        for (const SequenceRow& row : sequenceRows_) {
            if (row.action == resume) {
                currentDialog_ = resume;
                break;
            }
        }
    }
    // Puts back the text from the package's Property table, as the session's value may have
    // changed since.
    const std::wstring next = GetTableValue(session_, L"Property", L"Property", L"Value", L"ButtonText_Next");
    MsiSetPropertyW(session_, L"ButtonText_Next", next.c_str());
    // Cannot fall below zero, because the test at the top lets only positive values through.
    --rowNesting_;
    ResetForwardedProperties();
    return 0;
}

bool MsiBaseInstaller::NeedsElevation() {
    elevationNeeded_ = DecideElevation();
    return elevationNeeded_;
}

// In dual mode every doubt is settled towards elevation: a missing database, summary or word count
// answers true. Outside dual mode only an ALLUSERS of exactly "1" does.
bool MsiBaseInstaller::DecideElevation() {
    if (!dualMode_)
        return GetInstallerProperty(session_, L"ALLUSERS") == L"1";
    if (GetInstallerProperty(session_, L"MSIINSTALLPERUSER") != L"1")
        return true;

    ScopedMsiHandle database(MsiGetActiveDatabase(session_));
    MSIHANDLE summaryHandle = 0;
    if (!database || MsiGetSummaryInformationW(database.Get(), nullptr, 0, &summaryHandle) != ERROR_SUCCESS)
        return true;
    ScopedMsiHandle summary(summaryHandle);
    UINT type = 0;
    INT wordCount = 0;
    FILETIME ignoredTime = {};
    DWORD ignoredSize = 0;
    if (MsiSummaryInfoGetPropertyW(summary.Get(), kWordCountProperty, &type, &wordCount, &ignoredTime, nullptr,
                                   &ignoredSize) != ERROR_SUCCESS)
        return true;
    // Checked before TwAlwaysAdmin, so a package with this bit runs without elevation even when
    // that property is "1".
    if (wordCount & kNoElevationNeeded)
        return false;
    if (GetInstallerProperty(session_, L"TwAlwaysAdmin") == L"1")
        return true;

    std::set<std::wstring> folders;
    if (dbSupport_)
        dbSupport_->GetComponentDirectories(folders);
    for (const std::wstring& folder : folders) {
        // By default TARGETDIR resolves to the root of a drive, where a standard user is often
        // denied writing; probing it could demand elevation for a per-user install.
        if (folder == L"TARGETDIR")
            continue;
        wchar_t path[kTargetPathChars + 1] = {};
        DWORD length = kTargetPathChars;
        if (MsiGetTargetPathW(session_, folder.c_str(), path, &length) != ERROR_SUCCESS)
            continue;
        const std::wstring target = PathUtil::ToLongPathForm(PathUtil::Normalize(path));
        // Only opens the folder and writes nothing; FILE_FLAG_BACKUP_SEMANTICS is required to open
        // a directory at all. Since only ERROR_ACCESS_DENIED counts, a folder that another process
        // holds open (a sharing violation) does not lead to elevation.
        ScopedHandle probe(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        // A folder that does not exist yet counts as writable.
        if (!probe && GetLastError() == ERROR_ACCESS_DENIED)
            return true;
    }
    return false;
}
