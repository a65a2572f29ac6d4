#pragma once
// Removes what the payload reader extracted, by its clean-up mode.
#include "stubs/setup/bootstrapper/SetupJob.h"

class PayloadExtractor;

class CleanupJob : public SetupJob {
public:
    static const UINT kTextId = 266;  // "Deleting extracted files..."

    // extractor is borrowed and must outlive the job.
    explicit CleanupJob(PayloadExtractor& extractor) : extractor_(extractor) {}

    // PayloadExtractor::DeleteExtractedFiles, then End(0, 0) to progress when
    // given. Returns 0.
    int Execute(IBootstrapperProgress* progress, void* context) override;

private:
    PayloadExtractor& extractor_;
};
