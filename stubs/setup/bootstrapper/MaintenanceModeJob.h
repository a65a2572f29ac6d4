#pragma once
// Decides whether this setup's package is already installed (maintenance
// mode): an installed related product of the settings' UpgradeCode that was
// installed from exactly the settings' PackageCode.
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/SetupJob.h"

struct GeneralOptions;

class MaintenanceModeJob : public SetupJob {
public:
    static const UINT kTextId = 220;  // "Preparing..."

    // All three are borrowed and must outlive the job; Execute writes
    // maintenanceMode and productCode (left unchanged when no product is found).
    MaintenanceModeJob(const GeneralOptions& settings, bool& maintenanceMode, RcString& productCode);

    // Logs "Maintenance mode:true" or "Maintenance mode:false" when logging is
    // on and reports End(0, 0) to progress when given. Returns 0.
    int Execute(IBootstrapperProgress* progress, void* context) override;

private:
    const GeneralOptions& settings_;
    bool& maintenanceMode_;
    RcString& productCode_;
};
