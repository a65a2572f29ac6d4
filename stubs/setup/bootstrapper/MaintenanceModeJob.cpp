/*
 * Runs the package lookup as one setup job and hands the outcome back through the references given
 * to the constructor. Finding no product is an ordinary answer, so Execute returns 0 either way.
 */
#include "stubs/setup/bootstrapper/MaintenanceModeJob.h"

#include "platform/core/SetupLog.h"
#include "stubs/setup/bootstrapper/GeneralOptions.h"
#include "stubs/setup/bootstrapper/PackageQueries.h"

#include <string>

MaintenanceModeJob::MaintenanceModeJob(const GeneralOptions& settings, bool& maintenanceMode, RcString& productCode)
    : settings_(settings), maintenanceMode_(maintenanceMode), productCode_(productCode) {}

int MaintenanceModeJob::Execute(IBootstrapperProgress* progress, void*) {
    std::wstring productCode;
    maintenanceMode_ = FindRelatedProductByPackageCode(settings_.PackageCode, settings_.UpgradeCode, &productCode);
    // Copied only on success, so the caller's earlier product code survives otherwise.
    if (maintenanceMode_)
        productCode_ = RcString(productCode);
    LogIfOn(maintenanceMode_ ? L"Maintenance mode:true" : L"Maintenance mode:false");
    if (progress)
        progress->End(0, 0);
    return 0;
}
