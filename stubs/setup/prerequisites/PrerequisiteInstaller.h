#pragma once
// The prerequisite step's worker: downloads, opens the sites of and installs
// the selected prerequisites, and reports what the step reads afterwards
// (item states, the three reboot flags). It is itself the progress object of
// its downloads and launches.
//
// Downloading, opening sites and running setups are not built into the setup
// yet: Download, OpenSite and Install do no work and log each prerequisite
// they would have handled; Download and Install then fail with
// ERROR_NOT_SUPPORTED, so the step's re-search and mandatory check decide the
// outcome. The reboot flags stay false.
#include "stubs/setup/prerequisites/DownloadBatch.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include <cstdint>

class InterbootContext;
class PayloadExtractor;
class PreparingDialog;
class SetupApplication;
class SetupOptions;
struct Prerequisite;

class PrerequisiteInstaller : public IBootstrapperProgress {
public:
    // Borrows everything but the batch, which it owns; downloadFolder is the
    // settings' resolved download folder. setup, preparing, extractor and
    // context may be null (nothing uses them yet); options may not.
    PrerequisiteInstaller(SetupApplication* setup, PreparingDialog* preparing, SetupOptions* options,
                          PayloadExtractor* extractor, const RcString& downloadFolder, InterbootContext* context);
    ~PrerequisiteInstaller() override;
    PrerequisiteInstaller(const PrerequisiteInstaller&) = delete;
    PrerequisiteInstaller& operator=(const PrerequisiteInstaller&) = delete;

    // Prerequisites in states 1 to 3 whose Options hold "m". The count is
    // also kept (GetPendingMandatory).
    int CountMarkedPending();
    int GetPendingMandatory() const { return pendingMandatory_; }
    // The state for the step: 7 when not selected; 2 becomes 5 when the file
    // is already downloaded; otherwise the prerequisite's State. 8 for an
    // index outside the list.
    int32_t GetItemState(int index) const;
    // See IsDownloadTargetPresent (below the batch's folder).
    bool IsDownloaded(const Prerequisite& prerequisite) const;

    // 0 when no selected prerequisite needs a download; otherwise an error.
    int32_t Download(IBootstrapperProgress* progress);
    void OpenSite(IBootstrapperProgress* progress);
    // 0 when no selected prerequisite needs its setup run; otherwise an error.
    int32_t Install(IBootstrapperProgress* progress);

    bool IsRebootRequired() const { return rebootRequired_; }
    bool IsRebootRefused() const { return rebootRefused_; }
    bool IsRebootInProgress() const { return rebootInProgress_; }

    DownloadBatch& GetDownloadBatch() { return batch_; }

private:
    SetupApplication* setup_;
    PreparingDialog* preparing_;
    SetupOptions* options_;
    PayloadExtractor* extractor_;
    DownloadBatch batch_;
    InterbootContext* context_;
    int pendingMandatory_ = 0;
    bool rebootRequired_ = false;
    bool rebootRefused_ = false;
    bool rebootInProgress_ = false;
};
