// The prerequisite step of SetupApplication: downloads, sites and setups of
// the selected prerequisites, the search after them, the mandatory check and
// the reboot hand-off.
#include "stubs/setup/bootstrapper/SetupApplication.h"

#include "platform/core/SetupLog.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/bootstrapper/InterbootContext.h"
#include "stubs/setup/bootstrapper/PayloadFormat.h"
#include "stubs/setup/bootstrapper/PrerequisiteResults.h"
#include "stubs/setup/bootstrapper/ScheduleAtLogon.h"
#include "stubs/setup/bootstrapper/SetupPaths.h"
#include "stubs/setup/prerequisites/CredentialsProvider.h"
#include "stubs/setup/prerequisites/PrerequisiteInstaller.h"

namespace {

// Brings the selected prerequisites onto the system and decides whether the setup may go on.
// InstallPrerequisites downloads, opens sites and runs setups in that order, stopping at the first
// failure or cancellation. If no reboot is required it then searches again and fails the step when
// a mandatory item is still missing. If a reboot is to follow, it keeps the stored state and
// returns the cancelled code, with rebootPending_ set for the later launch code. The installer
// object works on the same settings and extractor as this class.
const int kStepSucceeded = 0;
const int kStepCancelled = 1602;
const int kStepFailed = 1603;
const int kMandatoryPrerequisiteFailed = static_cast<int>(0xE0000024u);

// These four states mean there is still something to do; kPrereqDownloaded is among them because
// the file is there but not yet installed.
bool IsWantedState(int32_t state) {
    return state == kPrereqInstallFromPackage || state == kPrereqDownload || state == kPrereqOpenSite ||
           state == kPrereqDownloaded;
}

bool IsCancelled(IBootstrapperProgress* progress) {
    // Without a progress object there is nobody to cancel, so the answer is false.
    return progress && progress->IsCancelled();
}

const wchar_t* TrueFalse(bool value) {
    return value ? L"true" : L"false";
}

// Restores the kept return values into the prerequisites when the store
// closes, before its key is deleted.
void RestoreOnClose(InterbootContext& context, void* options) {
    RestorePrerequisiteResults(context, *static_cast<SetupOptions*>(options));
}

}  // namespace

int SetupApplication::InstallPrerequisites(IBootstrapperProgress* progress) {
    // Reads what a run before a reboot left; its destructor restores the
    // values and deletes the key unless a reboot keeps it.
    InterbootContext context("InterbootContext", RestoreOnClose, &settings_, true);
    if (!(extractor_.GetFlags() & PayloadFormat::kFlagHasSettings) || options_.HasOption(kOptNoPrereqs))
        return kStepSucceeded;

    // The step's extraction progress: the registered sink; else the
    // Preparing window's progress dialog this object already keeps (lent,
    // never destroyed here); else a new one, dropped after the extraction.
    class Host : public IPrerequisiteHost {
    public:
        Host(ExtractionCallbacks* sink, const ExtractionCallbacks* kept, PreparingDialog& preparing)
            : sink_(sink), kept_(kept), preparing_(preparing) {}
        // The flag made tells the caller whether the progress was created for it and so must be
        // dropped through DestroyMadeProgress; lent progress must not be.
        const ExtractionCallbacks* GetExtractionProgress(bool& made) override {
            made = false;
            if (sink_) return sink_;
            if (kept_) return kept_;
            // Kept in a member because the caller receives its address, which has to outlive this
            // call.
            made_ = preparing_.GetProgressDialog();
            made = true;
            return &made_;
        }
        void DestroyMadeProgress() override { preparing_.DestroyProgressDialog(); }
        bool ScheduleResume() override {
            const RcString path = GetResumeSetupPath();
            // Without a path there is nothing to start at the next logon, so no work item is made
            // and false is returned.
            if (path.IsEmpty()) return false;
            // The work item goes through COM; this thread may not have it yet.
            ScopedComInit com;
            return ScheduleAtLogon(path, GetResumeCommandLine());
        }

    private:
        ExtractionCallbacks* sink_;
        const ExtractionCallbacks* kept_;
        PreparingDialog& preparing_;
        ExtractionCallbacks made_;
    } host(progressSink_, progressCallbacksMade_ ? &progressCallbacks_ : nullptr, preparingDialog_);

    PrerequisiteInstaller installer(&host, &settings_, &extractor_, settings_.GetDownloadFolder(), &context);
    installer.GetDownloadBatch().Credentials = &GetSetupCredentialsProvider();
    installer.CountMarkedPending();

    const int count = static_cast<int>(settings_.Prerequisites.size());
    bool anyWork = false;
    // One item with work is enough, so the loop stops there. If there is none, the step succeeds
    // without changing the selection or the resume command.
    for (int i = 0; i < count && !anyWork; ++i)
        anyWork = IsWantedState(installer.GetItemState(i));
    if (!anyWork) {
        LogIfOn(L"No prerequisite must be installed.");
        return kStepSucceeded;
    }
    LogIfOn(L"Starting installing prerequisites in basic UI mode.");

    RcString selection;
    for (int i = 0; i < count; ++i) {
        if (!settings_.Prerequisites[static_cast<size_t>(i)].Selected)
            continue;
        if (!selection.IsEmpty())
            selection += L',';
        selection.AppendFormat(L"%d", i);
    }
    // The positions are joined with commas, for example "0,2". This happens before the
    // installation because it also publishes the resume command, so a reboot caused by a setup
    // continues with the same selection.
    SetPrereqsOption(selection);

    int outcome = kStepSucceeded;
    // A failed download ends the work before a site or setup is started. Cancellation is asked for
    // between the stages, because their zero return does not reveal it.
    if (installer.Download(progress) != 0) {
        outcome = kStepFailed;
    } else if (IsCancelled(progress)) {
        outcome = kStepCancelled;
    } else {
        installer.OpenSite(progress);
        if (IsCancelled(progress)) {
            outcome = kStepCancelled;
        } else if (installer.Install(progress) != 0) {
            outcome = kStepFailed;
        } else if (progress) {
            progress->End(0, 0);
        }
    }
    // A first result, which stands if a reboot is required; otherwise the new search below
    // decides.
    resultCode_ = outcome;

    const bool rebootRequired = installer.IsRebootRequired();
    // The new search is left out when a reboot is required, and the results gathered so far stay
    // as they are.
    if (!rebootRequired) {
        for (int i = 0; i < count; ++i) {
            const int32_t itemState = installer.GetItemState(i);
            if (itemState == kPrereqNotSelected || itemState == kPrereqNotForSystem)
                continue;
            settings_.SearchPrerequisite(i, true);
            Prerequisite& prerequisite = settings_.Prerequisites[static_cast<size_t>(i)];
            // The new search sets the state, so whether the file is already there has to be asked
            // of the installer again.
            if (prerequisite.State == kPrereqDownload || prerequisite.State == kPrereqDownloaded)
                prerequisite.Downloaded = installer.IsDownloaded(prerequisite);
            // Items that still need work stay selected, and those found by now are deselected.
            settings_.SelectPrerequisite(i, IsWantedState(prerequisite.State));
        }
        // States and selection have just changed, so the count made at the start no longer fits.
        installer.CountMarkedPending();

        // From here the mandatory items alone decide: an optional one that failed does not stop
        // the setup.
        resultCode_ = kStepSucceeded;
        for (int i = 0; i < count; ++i) {
            const Prerequisite& prerequisite = settings_.Prerequisites[static_cast<size_t>(i)];
            const int32_t itemState = installer.GetItemState(i);
            if (!prerequisite.HasOption(L'm') || itemState == kPrereqFound || itemState == kPrereqNotSelected)
                continue;
            if (progress)
                progress->OnError(prerequisite.Name, kMandatoryPrerequisiteFailed, nullptr);
            // The first mandatory item still missing settles the result, so the loop ends and just
            // one error is reported.
            resultCode_ = kStepFailed;
            break;
        }
    }

    const bool rebootRefused = installer.IsRebootRefused();
    const bool rebootInProgress = installer.IsRebootInProgress();
    if (IsLoggingOn()) {
        SetupLog& log = SetupLog::Instance();
        log.Write(L"After running prerequisites we have:");
        log.Write(RcString(L"  Reboot was required=") + TrueFalse(rebootRequired));
        if (rebootRequired)
            log.Write(RcString(L"  Reboot was refused=") + TrueFalse(rebootRefused));
        if (!rebootRefused)
            log.Write(RcString(L"  Reboot in Progress=") + TrueFalse(rebootInProgress));
    }

    // A required reboot that was refused does not count unless one is already in progress; the
    // earlier result then stays and the stored key is deleted on closing.
    if ((rebootRequired && !rebootRefused) || rebootInProgress) {
        context.SetDeleteKeyOnClose(false);
        // LaunchMsiexec keeps the scheduled resume while this is set. The cancelled code 1602
        // replaces whatever result the step had.
        rebootPending_ = true;
        resultCode_ = kStepCancelled;
    }
    return resultCode_;
}
