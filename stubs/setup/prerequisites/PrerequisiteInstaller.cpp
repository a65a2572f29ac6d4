#include "stubs/setup/prerequisites/PrerequisiteInstaller.h"

#include "platform/core/SetupLog.h"
#include "stubs/setup/bootstrapper/Prerequisite.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "stubs/setup/prerequisites/DownloadTargets.h"

namespace {

void LogNotDone(const wchar_t* what, const RcString& name) {
    if (IsLoggingOn())
        SetupLog::Instance().Write(RcString(what) + name);
}

}  // namespace

PrerequisiteInstaller::PrerequisiteInstaller(SetupApplication* setup, PreparingDialog* preparing,
                                             SetupOptions* options, PayloadExtractor* extractor,
                                             const RcString& downloadFolder, InterbootContext* context)
    : setup_(setup),
      preparing_(preparing),
      options_(options),
      extractor_(extractor),
      batch_(downloadFolder),
      context_(context) {
    batch_.Progress = this;
}

PrerequisiteInstaller::~PrerequisiteInstaller() = default;

int PrerequisiteInstaller::CountMarkedPending() {
    int count = 0;
    for (const Prerequisite& prerequisite : options_->Prerequisites) {
        const int32_t state = prerequisite.State;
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
    if (prerequisite.State == kPrereqDownload && prerequisite.Downloaded)
        return kPrereqDownloaded;
    return prerequisite.State;
}

bool PrerequisiteInstaller::IsDownloaded(const Prerequisite& prerequisite) const {
    return IsDownloadTargetPresent(batch_.Folder, prerequisite);
}

int32_t PrerequisiteInstaller::Download(IBootstrapperProgress*) {
    int32_t result = 0;
    const int count = static_cast<int>(options_->Prerequisites.size());
    for (int i = 0; i < count; ++i) {
        if (GetItemState(i) != kPrereqDownload)
            continue;
        LogNotDone(L"Downloading prerequisites is not supported by this setup; not downloaded: ",
                   options_->Prerequisites[static_cast<size_t>(i)].Name);
        result = ERROR_NOT_SUPPORTED;
    }
    return result;
}

void PrerequisiteInstaller::OpenSite(IBootstrapperProgress*) {
    const int count = static_cast<int>(options_->Prerequisites.size());
    for (int i = 0; i < count; ++i) {
        if (GetItemState(i) == kPrereqOpenSite)
            LogNotDone(L"Opening prerequisite sites is not supported by this setup; not opened: ",
                       options_->Prerequisites[static_cast<size_t>(i)].Name);
    }
}

int32_t PrerequisiteInstaller::Install(IBootstrapperProgress*) {
    int32_t result = 0;
    const int count = static_cast<int>(options_->Prerequisites.size());
    for (int i = 0; i < count; ++i) {
        const int32_t state = GetItemState(i);
        if (state != kPrereqInstallFromPackage && state != kPrereqDownloaded)
            continue;
        LogNotDone(L"Running prerequisite setups is not supported by this setup; not installed: ",
                   options_->Prerequisites[static_cast<size_t>(i)].Name);
        result = ERROR_NOT_SUPPORTED;
    }
    return result;
}
