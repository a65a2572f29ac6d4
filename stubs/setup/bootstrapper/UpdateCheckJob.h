#pragma once
// Runs the check for a newer setup (UpdateChecker) and keeps its result.
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/SetupJob.h"

class PreparingDialog;

class UpdateCheckJob : public SetupJob {
public:
    static const UINT kTextId = 257;  // "Checking for a newer version..."

    // dialog is borrowed (may be null); both texts are copied.
    UpdateCheckJob(PreparingDialog* dialog, const RcString& productVersion, const RcString& updatesUrl);

    // Builds the checker, runs its check, keeps the result, reports End(0, 0)
    // to progress when given. Returns 0.
    int Execute(IBootstrapperProgress* progress, void* context) override;
    bool CanSkip() override { return true; }

    // 1 when a newer setup was started; 0 before Execute.
    int GetResult() const { return result_; }

private:
    PreparingDialog* dialog_;
    RcString productVersion_;
    RcString updatesUrl_;
    int result_ = 0;
};
