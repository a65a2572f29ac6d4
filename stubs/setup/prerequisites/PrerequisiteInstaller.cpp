/*
 * Carries out the prerequisite phases: fetching files, opening web sites and running setups.
 * GetItemState is the common switch: each phase works through the list and takes only the items
 * whose state belongs to it. Download fills the batch and marks accepted files as downloaded,
 * which moves them to the state Install picks up. Install first has PrepareLaunch build the launch
 * records, then runs them one by one, while the launcher calls back into IsRebootNeeded and
 * OnLaunched. The progress object of the latest phase is kept for error reports and cancel
 * queries.
 */
#include "stubs/setup/prerequisites/PrerequisiteInstaller.h"

#include "platform/core/AnsiBuffer.h"
#include "platform/core/FileMd5.h"
#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/SetupLog.h"
#include "platform/core/UserMessageSeams.h"
#include "stubs/setup/bootstrapper/ExtractionCallbacks.h"
#include "stubs/setup/bootstrapper/FormattedReferences.h"
#include "stubs/setup/bootstrapper/InterbootContext.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/bootstrapper/Prerequisite.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "stubs/setup/prerequisites/DownloadTargets.h"

#include <algorithm>
#include <shellapi.h>

namespace {

// The same numbers Windows Installer uses for a failed installation (1603) and one cancelled by
// the user (1602).
constexpr int32_t kPhaseFailed = 1603;
constexpr int32_t kPhaseCancelled = 1602;

void Log(const RcString& text) {
    if (IsLoggingOn())
        SetupLog::Instance().Write(text);
}

// The package's stage text with the name in place of its first "%s". The
// text is never used as a printf format: it comes from the package.
RcString WithName(const RcString& text, const RcString& name) {
    RcString result = text;
    // Traced with "Get %s now": the marker is found at 4, two characters are deleted there and the
    // name is inserted at 4. A text without the marker comes back unchanged, and a second "%s"
    // stays as it is.
    const int at = result.Find(L"%s");
    if (at >= 0) {
        result.Delete(at, 2);
        result.Insert(at, name);
    }
    return result;
}

// The whole size: a file past 4 GiB must not pass on its low 32 bits.
bool ReadFileSize(HANDLE file, uint64_t& size) {
    // A file of 4 GiB plus 5 bytes has 5 in its low 32 bits and would match an expected size of 5
    // if only those were read.
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(file, &value))
        return false;
    size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool IsKeepingDownloads(int32_t keepFiles) {
    return keepFiles == kKeepComplete || keepFiles == kKeepPrereqs;
}

// Writes the Internet shortcut for url as a new temporary "URL*.url" file;
// empty on failure.
RcString WriteUrlShortcut(const RcString& url) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"URL", 0, name))
        return RcString();
    // GetTempFileNameW made "URLxxxx.tmp"; the shell needs the ".url" form.
    RcString temporary(name);
    RcString path = temporary.Left(temporary.ReverseFind(L'.')) + L".url";
    // Without the replace flag the move fails if the ".url" name is already taken, so no existing
    // file is overwritten. The ".tmp" file is then removed.
    if (!MoveFileExW(temporary, path, 0)) {
        DeleteFileW(temporary);
        return RcString();
    }
    AnsiBuffer ansi;
    RcString text = RcString(L"[InternetShortcut]\r\nURL=") + url + L"\r\n";
    WideToAnsi(text, ansi);
    // The file exists already, empty, from GetTempFileNameW and the rename, hence
    // TRUNCATE_EXISTING rather than a create mode.
    ScopedHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // One less than Length(), which keeps the terminating null out of the file; the empty test
    // stops the subtraction from going below zero.
    const DWORD length = ansi.IsEmpty() ? 0 : ansi.Length() - 1;
    if (!file || !WriteFile(file.Get(), ansi.Text(), length, &written, nullptr) || written != length) {
        // The handle shares nothing, so it must be closed before the file can be deleted.
        file.Reset();
        DeleteFileW(path);
        return RcString();
    }
    return path;
}

PrerequisiteInstaller::Seams g_installerSeams = PrerequisiteInstaller::RealSeams();

}  // namespace

// Returns a reference to the one process-wide set, so an assignment through it changes the calls
// of every installer.
PrerequisiteInstaller::Seams& PrerequisiteInstaller::GetSeams() { return g_installerSeams; }

PrerequisiteInstaller::Seams PrerequisiteInstaller::RealSeams() { return Seams{&ShellExecuteW}; }

// The object passes itself to the launcher twice, once as reboot decider and once as launch
// reporter, so the launcher's callbacks arrive in IsRebootNeeded and OnLaunched.
PrerequisiteInstaller::PrerequisiteInstaller(IPrerequisiteHost* host, SetupOptions* options,
                                             PayloadExtractor* extractor, const RcString& downloadFolder,
                                             InterbootContext* context)
    : host_(host),
      options_(options),
      extractor_(extractor),
      batch_(new DownloadBatch(downloadFolder)),
      launcher_(this, this),
      context_(context) {}

PrerequisiteInstaller::~PrerequisiteInstaller() = default;

// The previous batch is destroyed here, so references obtained earlier from GetDownloadBatch
// become invalid.
void PrerequisiteInstaller::ReplaceDownloadBatch(std::unique_ptr<DownloadBatch> batch) { batch_ = std::move(batch); }

int PrerequisiteInstaller::CountMarkedPending() {
    int count = 0;
    for (const Prerequisite& prerequisite : options_->Prerequisites) {
        const int32_t state = prerequisite.State;
        // Tests the stored state and not GetItemState, so the user's selection plays no part: a
        // marked prerequisite counts even when it is deselected.
        if (state >= kPrereqInstallFromPackage && state <= kPrereqOpenSite && prerequisite.HasOption(L'm'))
            ++count;
    }
    pendingMandatory_ = count;
    return count;
}

int32_t PrerequisiteInstaller::GetItemState(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= options_->Prerequisites.size())
        return kPrereqNotEvaluated;
    const Prerequisite& prerequisite = options_->Prerequisites[static_cast<size_t>(index)];
    if (!prerequisite.Selected)
        return kPrereqNotSelected;
    if (prerequisite.State != kPrereqFound) {
        // For a stored state the Downloaded flag decides, without a look at the disk. Whoever
        // deletes the file must therefore clear the flag too, as Download does.
        if (prerequisite.State == kPrereqDownload && prerequisite.Downloaded)
            return kPrereqDownloaded;
        return prerequisite.State;
    }
    // Selected although found: it is fetched, opened or run again.
    switch (prerequisite.LocationKind) {
    case kLocationUrl:
        // For a found prerequisite the disk is asked instead of the flag, so the answer changes as
        // soon as the file appears or is removed.
        return IsDownloaded(prerequisite) ? kPrereqDownloaded : kPrereqDownload;
    case kLocationSite:
        return kPrereqOpenSite;
    default:
        return kPrereqInstallFromPackage;
    }
}

bool PrerequisiteInstaller::IsDownloaded(const Prerequisite& prerequisite) const {
    return IsDownloadTargetPresent(batch_->Folder, prerequisite);
}

// A file URL is used where it lies and gives its own local path; other locations map to a path
// below the batch's folder. Callers that delete the target must rule out the first case, or they
// would remove the source itself.
RcString PrerequisiteInstaller::GetDownloadTarget(const Prerequisite& prerequisite) const {
    const RcString local = GetFileUrlPath(prerequisite.Location);
    if (!local.IsEmpty())
        return local;
    return MakeDownloadTargetPath(batch_->Folder, prerequisite.Location, prerequisite.Folder);
}

bool PrerequisiteInstaller::PassesChecks(const Prerequisite& prerequisite, const RcString& path) const {
    // The size is compared first, which spares hashing a file of the wrong length. Zero and an
    // empty MD5 each switch their check off; with both off, the result is true without the file
    // being opened.
    if (prerequisite.ExactSize != 0) {
        // Asks for read access only, so this open also succeeds while Install holds the same file
        // with nothing but read sharing.
        ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        uint64_t size = 0;
        if (!file || !ReadFileSize(file.Get(), size) ||
            size != prerequisite.ExactSize)
            return false;
    }
    return prerequisite.MD5.IsEmpty() || CheckFileMd5(prerequisite.MD5, path, 0);
}

void PrerequisiteInstaller::ReportError(const RcString& subject, int code) {
    if (stepProgress_)
        stepProgress_->OnError(subject, code, nullptr);
}

// Answers for whichever phase set the progress last; without a progress object nothing is ever
// cancelled. Each call made while cancelled writes another log line.
bool PrerequisiteInstaller::IsCancelled() {
    const bool cancelled = stepProgress_ && stepProgress_->IsCancelled();
    if (cancelled)
        Log(L"Download was canceled.");
    return cancelled;
}

bool PrerequisiteInstaller::IsPaused() { return stepProgress_ && stepProgress_->IsPaused(); }

int32_t PrerequisiteInstaller::Download(IBootstrapperProgress* progress) {
    batch_->Items.clear();
    // The pointer stays set after the phase returns, so the object must live as long as
    // IsCancelled, IsPaused or ReportError may still be called.
    stepProgress_ = progress;
    batch_->Progress = progress;

    const int count = static_cast<int>(options_->Prerequisites.size());
    for (int i = 0; i < count; ++i) {
        Prerequisite& prerequisite = options_->Prerequisites[static_cast<size_t>(i)];
        // Locations with a file URL are left out, because a failed check would delete the user's
        // own source file.
        if (GetItemState(i) == kPrereqDownloaded && GetFileUrlPath(prerequisite.Location).IsEmpty()) {
            // A file left by an earlier run is trusted only once it passes.
            const RcString target = GetDownloadTarget(prerequisite);
            if (!PassesChecks(prerequisite, target)) {
                Log(RcString(L"Downloaded file was rejected.(Invalid size or MD5).") + target);
                // Removing the file and clearing the flag are both needed: a found prerequisite is
                // judged by the disk, a stored download state by the flag. After both,
                // GetItemState reports a download again and the test below queues it.
                FileUtil::RemoveFile(target);
                prerequisite.Downloaded = false;
            }
        }
        // Evaluated anew, not taken from the test above, so that a file just rejected is fetched
        // in this same run. The index i travels with the item as its Value and leads back to the
        // prerequisite later.
        if (GetItemState(i) == kPrereqDownload)
            batch_->AddItem(prerequisite.Location, prerequisite.ExactSize, RcString(), i,
                            prerequisite.Folder);
    }

    const RcString actionText = options_->GetStageText(kStageDownloadingPrereq);
    if (progress)
        progress->SetRange(static_cast<int>(batch_->Items.size()), 0);

    for (size_t item = 0; item < batch_->Items.size(); ++item) {
        const int index = batch_->Items[item].Value;
        Prerequisite& prerequisite = options_->Prerequisites[static_cast<size_t>(index)];
        if (progress) {
            if (progress->IsCancelled()) {
                Log(L"Download was canceled.");
                // Goes on through the remaining items without fetching them, so a cancelled phase
                // still ends with 0.
                continue;
            }
            progress->SetActionText(WithName(actionText, prerequisite.Name), 9, 0);
        }
        Log(RcString(L"Starting download of:") + prerequisite.Name);
        if (batch_->Fetch(item) != kFetchSucceeded) {
            Log(RcString(L"Download failed. Error:") + FormatSystemMessage(static_cast<DWORD>(batch_->LastError)));
            // Only a prerequisite marked "m" ends the phase when its download fails; the others
            // are skipped and keep their state, so Install passes them over.
            if (prerequisite.HasOption(L'm')) {
                ReportError(prerequisite.Name, kErrorMandatoryPrerequisiteFailed);
                return kPhaseFailed;
            }
            continue;
        }
        Log(L"Download completed succesfully.");
        const RcString file = batch_->GetTargetPath(batch_->Items[item]);
        // Recorded before the check, so the list can also name a file that is rejected and removed
        // just below.
        if (!IsKeepingDownloads(options_->General.KeepFiles))
            batch_->DownloadedFiles.push_back(file);
        // Stricter than a failed download: a file with the wrong size or MD5 ends the phase even
        // when its prerequisite is optional.
        if (!PassesChecks(prerequisite, file)) {
            FileUtil::RemoveFile(file);
            // Takes away the sub-folders made for the file, with the batch's own folder as the
            // limit.
            FileUtil::RemoveFoldersUpTo(FileUtil::GetFolderPart(file), batch_->Folder);
            Log(L"Downloaded file was rejected.(Invalid size or MD5).");
            ReportError(FileUtil::GetFileNamePart(file), kErrorDownloadRejected);
            return kPhaseFailed;
        }
        Log(L"Downloaded file was accepted.");
        // Moves a stored download state on to "downloaded", which is what makes PrepareLaunch pick
        // the item up.
        prerequisite.Downloaded = true;
    }
    return 0;
}

void PrerequisiteInstaller::OpenSite(IBootstrapperProgress* progress) {
    stepProgress_ = progress;
    // Done before any site opens, so the setup can continue after a restart caused by what the
    // user installs from there.
    if (host_)
        host_->ScheduleResume();

    const int count = static_cast<int>(options_->Prerequisites.size());
    RcString actionText;
    RcString waitText;
    if (progress) {
        actionText = options_->GetStageText(kStageOpenSitePrereq);
        waitText = options_->GetStageText(kStageOpenSiteWaitPrereq);
        // Counted ahead with the same test the loop below uses, so the range equals the number of
        // sites to be opened.
        int sites = 0;
        for (int i = 0; i < count; ++i)
            sites += GetItemState(i) == kPrereqOpenSite ? 1 : 0;
        progress->SetRange(sites, 0);
    }
    for (int i = 0; i < count; ++i) {
        if (GetItemState(i) != kPrereqOpenSite)
            continue;
        const Prerequisite& prerequisite = options_->Prerequisites[static_cast<size_t>(i)];
        const RcString caption = WithName(actionText, prerequisite.Name);
        if (progress) {
            if (progress->IsCancelled())
                return;
            progress->SetActionText(caption, 9, 0);
        }
        Log(RcString(L"Launching URL:") + prerequisite.Location);
        // A line break would add entries of its own to the shortcut file.
        if (prerequisite.Location.FindOneOf(L"\r\n") >= 0)
            continue;
        const RcString shortcut = WriteUrlShortcut(prerequisite.Location);
        if (shortcut.IsEmpty())
            continue;
        GetSeams().shellExecute(nullptr, L"open", shortcut, nullptr, nullptr, SW_SHOWNORMAL);
        // The message box blocks until it is closed, so with the full interface the sites open one
        // after another. In basic or quiet mode, or without progress, they open with no pause
        // between them.
        if (progress && !options_->IsBasicUi() && !options_->IsQuietUi()) {
            const UserMessageSeams& ui = GetUserMessageSeams();
            ui.messageBox(ui.getForegroundWindow(), waitText, caption, MB_OK | MB_ICONINFORMATION);
        }
    }
}

// Builds two parallel lists, the launcher's records and entries_, and collects the payload groups
// to extract along the way. Both lists are cleared first, so it can be called again.
int PrerequisiteInstaller::PrepareLaunch(bool quiet) {
    const bool basic = options_->IsBasicUi();
    launcher_.Clear();
    entries_.clear();
    std::vector<uint32_t> groups;

    const int count = static_cast<int>(options_->Prerequisites.size());
    for (int i = 0; i < count; ++i) {
        const Prerequisite& prerequisite = options_->Prerequisites[static_cast<size_t>(i)];
        // Basic mode is tested first and wins if both modes are set.
        RcString arguments = basic ? prerequisite.BasicUiCommandLine
                                   : options_->IsQuietUi() ? prerequisite.NoUiCommandLine : prerequisite.CommandLine;
        RcString path;
        const int32_t state = GetItemState(i);
        if (state == kPrereqInstallFromPackage) {
            const int group = extractor_ ? extractor_->ResolveFilePath(prerequisite.Location, path) : -1;
            // Several prerequisites may share a group: two in group 2 and one in group 4 give the
            // list 2, 4, so each group is extracted once. A negative number adds nothing.
            if (group >= 0 && std::find(groups.begin(), groups.end(), static_cast<uint32_t>(group)) == groups.end())
                groups.push_back(static_cast<uint32_t>(group));
        } else if (state == kPrereqDownloaded) {
            path = GetDownloadTarget(prerequisite);
            arguments = ResolveFormatted(arguments, false);
        } else {
            // Items in other states get no record, which is why record numbers differ from
            // prerequisite indexes.
            continue;
        }
        // "r" alone gives 1, "r" with "R" gives 2, and "R" without "r" still gives 0.
        const int rebootMode = !prerequisite.HasOption(L'r') ? 0 : prerequisite.HasOption(L'R') ? 2 : 1;
        launcher_.Add(path, arguments, RcString(), rebootMode, quiet, i, prerequisite.Name);
        // Must be added together with the launcher's record, since Install uses one index for both
        // lists. Only downloads are marked for the second check; payload files are not.
        entries_.push_back(LaunchEntry{i, state == kPrereqDownloaded});
    }

    const ExtractionCallbacks* callbacks = nullptr;
    bool madeProgress = false;
    if (!quiet && host_) {
        callbacks = host_->GetExtractionProgress(madeProgress);
        if (callbacks && callbacks->progress)
            callbacks->progress->SetCancelAllowed(false);
    }
    const int result = (extractor_ && !groups.empty()) ? extractor_->ExtractGroups(groups, callbacks) : 0;
    // The flag can only have been set through the host, so host_ is not null here.
    if (madeProgress)
        host_->DestroyMadeProgress();
    // The restart at logon is registered only when the extraction succeeded or there was nothing
    // to extract.
    if (result == 0 && host_)
        host_->ScheduleResume();
    return result;
}

int32_t PrerequisiteInstaller::Install(IBootstrapperProgress* progress) {
    stepProgress_ = progress;
    PrepareLaunch(options_->IsQuietUi());

    const RcString actionText = options_->GetStageText(kStageInstallingPrereq);
    if (progress)
        progress->SetRange(static_cast<int>(entries_.size()), 0);

    // Ends early once a reboot is requested and not postponed; the setups left over are not
    // started in this session.
    for (size_t record = 0; record < entries_.size() && !IsRebootInProgress(); ++record) {
        const LaunchEntry entry = entries_[record];
        const Prerequisite& prerequisite = options_->Prerequisites[static_cast<size_t>(entry.prerequisite)];
        if (progress) {
            if (progress->IsCancelled())
                return kPhaseCancelled;
            progress->SetActionText(WithName(actionText, prerequisite.Name), 9, 0);
        }

        // Starts as a failure so that a file rejected below, which is never launched, is handled
        // like a failed launch: a mandatory one ends the phase, an optional one is passed over.
        int result = kLaunchFailed;
        const RcString& path = launcher_.GetRecords()[record].path;
        // Held without write or delete sharing from its check until its setup
        // ended, so that what runs is what was checked.
        ScopedHandle hold;
        // The handle is opened before the check. Checking first would leave a gap in which the
        // file could be exchanged.
        if (entry.recheck)
            hold.Reset(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
        if (entry.recheck && (!hold || !PassesChecks(prerequisite, path))) {
            Log(RcString(L"Downloaded file was rejected.(Invalid size or MD5).") + path);
        } else {
            // Tells OnLaunched which prerequisite the exit code belongs to. It is reset to -1
            // right after, so a report outside a launch is ignored.
            launching_ = entry.prerequisite;
            result = launcher_.LaunchWithReboot(record, !progress || options_->IsQuietUi());
            launching_ = -1;
        }
        // Released before the outcome is judged, so no return below leaves the file locked.
        hold.Reset();

        // A failed launch without "m" matches neither test, and the loop goes on with the next
        // record.
        if (result == kLaunchFailed && prerequisite.HasOption(L'm')) {
            ReportError(prerequisite.Name, kErrorMandatoryPrerequisiteFailed);
            return kPhaseFailed;
        }
        if (result == kLaunchRebootDue) {
            ReportError(prerequisite.Name, kErrorPrerequisiteReboot);
            return kPhaseFailed;
        }
    }
    return 0;
}

// Searches the prerequisite again after its setup and answers true only if it is now found. The
// search also updates the stored state, so GetItemState may give a different answer from here on.
bool PrerequisiteInstaller::IsRebootNeeded(int prerequisiteIndex) {
    if (prerequisiteIndex < 0 || static_cast<size_t>(prerequisiteIndex) >= options_->Prerequisites.size())
        return false;
    options_->SearchPrerequisite(prerequisiteIndex, true);
    Prerequisite& prerequisite = options_->Prerequisites[static_cast<size_t>(prerequisiteIndex)];
    // The new search may have put the item back into a download state, so the flag is brought in
    // line with what is on disk.
    if (prerequisite.State == kPrereqDownload || prerequisite.State == kPrereqDownloaded)
        prerequisite.Downloaded = IsDownloaded(prerequisite);
    return prerequisite.State == kPrereqFound;
}

void PrerequisiteInstaller::OnLaunched(const char*, DWORD exitCode) {
    if (launching_ < 0)
        return;
    Prerequisite& prerequisite = options_->Prerequisites[static_cast<size_t>(launching_)];
    // Stored as a signed number: an exit code of 0xFFFFFFFF becomes -1. HasReturnValue is needed
    // beside it because 0 is a valid exit code.
    prerequisite.ReturnValue = static_cast<int32_t>(exitCode);
    prerequisite.HasReturnValue = true;
    // The exit code is already kept in the prerequisite by now; only the copy in the store depends
    // on a context and a property name.
    if (!context_ || prerequisite.RetValPropName.IsEmpty())
        return;
    AnsiBuffer name;
    WideToAnsi(prerequisite.RetValPropName, name);
    if (name.IsEmpty())
        return;
    // The store keeps existing values; a run again replaces the old one.
    context_->DeleteValue(name.Text());
    context_->SetInt(name.Text(), static_cast<int>(exitCode));
}
