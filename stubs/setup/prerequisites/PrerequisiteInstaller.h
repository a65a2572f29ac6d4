#pragma once
// The prerequisite step's worker: downloads the selected prerequisites that
// must be fetched (size and MD5 checked), opens the sites of those only a
// site offers, and runs the setups of the rest with the command line of the
// setup's UI mode. All phases run on the step's thread; the step's progress
// object is only read for cancellation and told texts, ranges and errors.
//
// It is the file launcher's reboot decider (the prerequisite is searched
// again) and its launch reporter (exit codes go to the prerequisite and,
// under its RetValPropName, to the inter-boot store).
#include "stubs/setup/bootstrapper/FileLauncher.h"
#include "stubs/setup/bootstrapper/ILaunchReporter.h"
#include "stubs/setup/bootstrapper/IRebootDecider.h"
#include "stubs/setup/prerequisites/DownloadBatch.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include <cstdint>
#include <memory>
#include <vector>

class InterbootContext;
class PayloadExtractor;
class SetupOptions;
struct ExtractionCallbacks;
struct Prerequisite;

// What the installer asks of the setup that runs it.
class IPrerequisiteHost {
public:
    virtual ~IPrerequisiteHost() = default;
    // The extraction progress registered for the step; else the Preparing
    // window's progress dialog, made now (made becomes true); else null.
    virtual const ExtractionCallbacks* GetExtractionProgress(bool& made) = 0;
    // Drops the progress dialog GetExtractionProgress made.
    virtual void DestroyMadeProgress() = 0;
    // Registers the setup to start again at the next logon.
    virtual bool ScheduleResume() = 0;
};

// Codes the phases report through OnError.
constexpr int kErrorDownloadRejected = static_cast<int>(0xE0000022u);
constexpr int kErrorMandatoryPrerequisiteFailed = static_cast<int>(0xE0000024u);
constexpr int kErrorPrerequisiteReboot = static_cast<int>(0xE0000025u);

class PrerequisiteInstaller : public IBootstrapperProgress, private IRebootDecider, private ILaunchReporter {
public:
    // The effects tests must not cause; they start as the real calls.
    struct Seams {
        // Opens a file with the shell verb "open", window shown.
        HINSTANCE(WINAPI* shellExecute)(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder,
                                        INT show);
    };
    static Seams& GetSeams();
    static Seams RealSeams();

    // Borrows everything but the batch, which it owns; downloadFolder is the
    // settings' resolved download folder. options may not be null; host,
    // extractor (payload prerequisites) and context (exit codes) may.
    PrerequisiteInstaller(IPrerequisiteHost* host, SetupOptions* options, PayloadExtractor* extractor,
                          const RcString& downloadFolder, InterbootContext* context);
    ~PrerequisiteInstaller() override;
    PrerequisiteInstaller(const PrerequisiteInstaller&) = delete;
    PrerequisiteInstaller& operator=(const PrerequisiteInstaller&) = delete;

    // Prerequisites in states 1 to 3 whose Options hold "m". The count is
    // also kept (GetPendingMandatory).
    int CountMarkedPending();
    int GetPendingMandatory() const { return pendingMandatory_; }
    // The state for the step: 7 when not selected; a stored state other than
    // 0 (2 becomes 5 when the file is already downloaded); a found one by its
    // location kind (download: 5 or 2, site: 3, payload: 1). 8 for an index
    // outside the list.
    int32_t GetItemState(int index) const;
    // See IsDownloadTargetPresent (below the batch's folder).
    bool IsDownloaded(const Prerequisite& prerequisite) const;

    // Fetches every prerequisite in state 2; a download in state 5 that no
    // longer passes its size and MD5 check is deleted and fetched again.
    // 1603 when a mandatory download fails or a file is rejected, else 0
    // (also when a cancel skipped items: the caller asks the progress).
    int32_t Download(IBootstrapperProgress* progress);
    // Schedules the resume at logon, then opens the site of every
    // prerequisite in state 3 through a temporary ".url" file.
    void OpenSite(IBootstrapperProgress* progress);
    // Runs the setups of states 1 and 5 in list order: 0, 1602 (cancelled)
    // or 1603 (a mandatory one failed, or one asked for a reboot). A file in
    // state 5 is checked again right before it runs and held without write
    // or delete sharing until its setup ended.
    int32_t Install(IBootstrapperProgress* progress);

    bool IsRebootRequired() const { return launcher_.IsRebootRequested(); }
    bool IsRebootRefused() const { return launcher_.IsRebootPostponed(); }
    bool IsRebootInProgress() const { return launcher_.IsRebootRequested() && !launcher_.IsRebootPostponed(); }

    DownloadBatch& GetDownloadBatch() { return *batch_; }
    // For tests: a batch with its own Download.
    void ReplaceDownloadBatch(std::unique_ptr<DownloadBatch> batch);
    const FileLauncher& GetLauncher() const { return launcher_; }

    // IBootstrapperProgress: cancellation and pause of the running phase.
    bool IsCancelled() override;
    bool IsPaused() override;

private:
    // The launch list of Install, with the extraction of payload files.
    int PrepareLaunch(bool quiet);
    RcString GetDownloadTarget(const Prerequisite& prerequisite) const;
    // ExactSize (when not 0) and MD5 (when not empty) of the file at path.
    bool PassesChecks(const Prerequisite& prerequisite, const RcString& path) const;
    void ReportError(const RcString& subject, int code);
    bool IsRebootNeeded(int prerequisiteIndex) override;
    void OnLaunched(const char* name, DWORD exitCode) override;

    IPrerequisiteHost* host_;
    SetupOptions* options_;
    PayloadExtractor* extractor_;
    std::unique_ptr<DownloadBatch> batch_;
    FileLauncher launcher_;
    InterbootContext* context_;
    IBootstrapperProgress* stepProgress_ = nullptr;
    int pendingMandatory_ = 0;
    // Per launch record: the prerequisite and whether it is checked again.
    struct LaunchEntry {
        int prerequisite;
        bool recheck;
    };
    std::vector<LaunchEntry> entries_;
    int launching_ = -1;
};
