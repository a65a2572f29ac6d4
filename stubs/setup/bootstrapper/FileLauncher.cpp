/*
 * Starts queued setup files by one of two routes, chosen by the account the process runs under,
 * and turns each exit code into success, failure or a restart. Add queues a record, Launch runs it
 * and stores the exit code in it, and LaunchWithReboot calls Launch first and then reads that code
 * back to decide on a restart. Process starts, the settling delay and the reboot go through the
 * replaceable Seams table. The two reboot flags are set here and not cleared, so they describe the
 * object's whole life, not the last file.
 */
#include "stubs/setup/bootstrapper/FileLauncher.h"

#include "platform/core/AccountRights.h"
#include "platform/core/AnsiBuffer.h"
#include "platform/core/PathUtil.h"
#include "platform/core/Printf.h"
#include "platform/core/ProcessLaunch.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/SetupLog.h"
#include "platform/core/UserMessageSeams.h"
#include "stubs/setup/bootstrapper/FormattedReferences.h"
#include "stubs/setup/bootstrapper/ILaunchReporter.h"
#include "stubs/setup/bootstrapper/IRebootDecider.h"
#include "stubs/setup/bootstrapper/RebootMachine.h"

namespace {

constexpr UINT kRebootQuestionId = 216;
constexpr UINT kConfirmationCaptionId = 217;
const wchar_t kRebootQuestionText[] =
    L"You must reboot your computer in order to continue the installation. Press Yes to restart now or press No to "
    L"abort the installation and manually restart later.";
const wchar_t kConfirmationCaptionText[] = L"Confirmation";

constexpr DWORD kNtStatusErrorBits = 0xC0000000;
constexpr DWORD kSettleDelayMs = 2000;
constexpr DWORD kNormalPriorityClass = 0x20;

// Both top bits must be set, the error severity of an NTSTATUS, which a crashed process leaves as
// its exit code. 0xC0000005 masks to 0xC0000000 and matches; 3010 (0x0BC2) masks to 0 and does
// not.
bool IsNtStatusError(DWORD code) { return (code & kNtStatusErrorBits) == kNtStatusErrorBits; }

bool IsRebootExitCode(DWORD code) {
    return code == kExitSuccessRebootRequired || code == kExitSuccessRebootInitiated;
}

// The resource text, or the built-in English one when the module lacks it.
RcString LoadTextOr(UINT id, const wchar_t* fallback) {
    std::wstring text = LoadResString(id);
    return text.empty() ? RcString(fallback) : RcString(text);
}

// A name that is a plain number names a string resource.
RcString ReportedName(const RcString& name) {
    // At most five characters get past this test, so _wtoi below sees 99999 at the most and cannot
    // overflow.
    if (name.IsEmpty() || name.GetLength() > 5)
        return name;
    for (int i = 0; i < name.GetLength(); ++i) {
        if (name[i] < L'0' || name[i] > L'9')
            return name;
    }
    // A number without a matching string is reported as the number itself.
    std::wstring text = LoadResString(static_cast<UINT>(_wtoi(name)));
    return text.empty() ? name : RcString(text);
}

// "\\?\UNC\server\..." becomes "\\server\...", not a relative "UNC\server\...".
RcString WithoutLongPathPrefix(const RcString& path) { return RcString(PathUtil::StripLongPathPrefix(path.Std())); }

bool EndsWithMsi(const RcString& path) {
    return path.GetLength() >= 4 && path.Right(4).CompareNoCase(L".msi") == 0;
}

bool RealRebootMachine() { return RebootMachine(); }

FileLauncher::Seams g_launcherSeams = FileLauncher::RealSeams();

}  // namespace

FileLauncher::Seams& FileLauncher::GetSeams() { return g_launcherSeams; }

FileLauncher::Seams FileLauncher::RealSeams() {
    return Seams{&IsLocalSystemAccount, &ShellExecuteAndWait, &RunProcessAndWait, &::Sleep, &RealRebootMachine};
}

FileLauncher::FileLauncher(ILaunchReporter* reporter, IRebootDecider* decider)
    : reporter_(reporter), decider_(decider) {}

size_t FileLauncher::Add(const RcString& path, const RcString& arguments, const RcString& workingFolder,
                         int rebootMode, bool flag, int rebootValue, const RcString& name) {
    LaunchRecord record;
    record.path = path;
    record.arguments = arguments;
    record.workingFolder = workingFolder;
    record.rebootMode = rebootMode;
    record.flag = flag;
    record.name = name;
    record.rebootValue = rebootValue;
    records_.push_back(record);
    return records_.size() - 1;
}

bool FileLauncher::Launch(size_t index) {
    if (index >= records_.size())
        return false;
    LaunchRecord& record = records_[index];
    const Seams& seams = GetSeams();
    if (IsLoggingOn())
        LogIfOn((RcString(L"Launching file:") + record.path).GetString());

    DWORD code = 0;
    bool started;
    // LaunchDirect expands the arguments itself, so it gets them raw. Expanding them here as well
    // would treat a bracket or percent sign inside an inserted value as a new reference.
    if (seams.isLocalSystemAccount()) {
        started = LaunchDirect(record.path, record.arguments, &code);
    } else {
        RcString arguments = ResolveFormatted(record.arguments, false);
        started = seams.shellExecuteAndWait(record.path, arguments, &code, false, nullptr);
    }
    // After a failed start this is the start error, and it takes the same way as an exit code:
    // into the record, the log and the reporter.
    record.exitCode = code;
    if (!started) {
        lastError_ = code;
        if (IsLoggingOn())
            LogIfOn((RcString(L"Launch failed. Error:") + FormatSystemMessage(code)).GetString());
    }
    if (IsLoggingOn())
        LogIfOn(WFormat(L"Return code of launched file:%lu", static_cast<unsigned long>(code)).c_str());

    if (reporter_) {
        // Owns the converted text whose pointer the reporter receives, so it must live until
        // OnLaunched returns.
        AnsiBuffer name;
        WideToAnsi(ReportedName(record.name), name);
        reporter_->OnLaunched(name.IsEmpty() ? "" : name.Text(), code);
    }
    // Give a restarting or crashed installer's helpers time to settle.
    if (code == kExitSuccessRebootRequired || IsNtStatusError(code))
        seams.sleep(kSettleDelayMs);
    // code starts at 0, so a start that fails without setting it would look like success if
    // started were not tested too.
    return started && (code == 0 || IsRebootExitCode(code));
}

int FileLauncher::LaunchWithReboot(size_t index, bool silent) {
    // Launch also refuses an index out of range, which keeps the records_ access below valid.
    if (!Launch(index))
        return kLaunchFailed;
    const LaunchRecord& record = records_[index];
    // A restart code counts even with rebootMode 0. With rebootMode 2 and no decider, only a
    // restart code makes the restart due.
    bool due = IsRebootExitCode(record.exitCode) || record.rebootMode == 1 ||
               (record.rebootMode == 2 && decider_ && decider_->IsRebootNeeded(record.rebootValue));
    if (!due)
        return kLaunchSucceeded;
    if (IsLoggingOn())
        LogIfOn(L"Rebooting machine...");
    // Set before the user is asked, so a postponed restart leaves both this flag and
    // rebootPostponed_ true.
    rebootRequested_ = true;
    // The file has started the restart itself.
    if (record.exitCode == kExitSuccessRebootInitiated)
        return kLaunchRebootDue;
    if (!silent) {
        const UserMessageSeams& ui = GetUserMessageSeams();
        RcString text = LoadTextOr(kRebootQuestionId, kRebootQuestionText);
        RcString caption = LoadTextOr(kConfirmationCaptionId, kConfirmationCaptionText);
        // Anything but Yes (also a box that could not be shown) postpones.
        if (ui.messageBox(ui.getForegroundWindow(), text, caption, MB_ICONINFORMATION | MB_YESNO) != IDYES) {
            rebootPostponed_ = true;
            return kLaunchRebootDue;
        }
    }
    GetSeams().rebootMachine();
    return kLaunchRebootDue;
}

RcString FileLauncher::MakeDirectCommandLine(const RcString& path, const RcString& expandedArguments,
                                             RcString* program) {
    RcString arguments = expandedArguments;
    // The arguments are appended right after a closing quote, so they need a leading space: "/qn"
    // becomes " /qn".
    if (!arguments.IsEmpty() && arguments[0] != L' ')
        arguments = RcString(L" ") + arguments;
    // A package is not a program that can be started, so msiexec becomes the program and the
    // package its /i operand. For C:\a\x.msi and "/qn" the line ends in /i "C:\a\x.msi" /qn.
    if (EndsWithMsi(path)) {
        RcString msiexec = ResolveFormatted(L"[SystemFolder]msiexec.exe", false);
        if (program)
            *program = msiexec;
        return RcString(L"\"") + msiexec + L"\" /i \"" + WithoutLongPathPrefix(path) + L"\"" + arguments;
    }
    // The program keeps the path as given, with any long-path prefix; only the copy in the command
    // line loses it.
    if (program)
        *program = path;
    return RcString(L"\"") + WithoutLongPathPrefix(path) + L"\"" + arguments;
}

bool FileLauncher::LaunchDirect(const RcString& path, const RcString& arguments, DWORD* exitCode) {
    RcString program;
    RcString commandLine = MakeDirectCommandLine(path, ResolveFormatted(arguments, false), &program);
    DWORD code = 0;
    bool started = GetSeams().runProcessAndWait(program, commandLine, &code, kNormalPriorityClass, false);
    // Filled after a failed start as well, so the caller can read the start error from it.
    if (exitCode)
        *exitCode = code;
    return started;
}

void AppendDecimal(RcString& text, int value) { text += WFormat(L"%d", value).c_str(); }

void AppendUnsigned(RcString& text, DWORD value) {
    text += WFormat(L"%lu", static_cast<unsigned long>(value)).c_str();
}
