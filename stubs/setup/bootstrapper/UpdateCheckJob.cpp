#include "stubs/setup/bootstrapper/UpdateCheckJob.h"

#include "stubs/setup/bootstrapper/UpdateChecker.h"

#include <cstdint>

UpdateCheckJob::UpdateCheckJob(PreparingDialog* dialog, const RcString& productVersion, const RcString& updatesUrl)
    : dialog_(dialog), productVersion_(productVersion), updatesUrl_(updatesUrl) {}

int UpdateCheckJob::Execute(IBootstrapperProgress* progress, void*) {
    {
        // The checker's caller value is the window it reports to; this is a
        // 32-bit program, so the pointer fits.
        UpdateChecker checker(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dialog_)), updatesUrl_,
                              productVersion_);
        checker.SetPreparingDialog(dialog_);
        result_ = checker.CheckForUpdates() ? 1 : 0;
    }
    if (progress)
        progress->End(0, 0);
    return 0;
}
