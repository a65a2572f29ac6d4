#pragma once
// Applies the run's TRANSFORMS list to the temporary copy of the package,
// from the folder of the given package so that relative names resolve. Runs
// on the installer thread or on a worker (RunWithMessagePump); meanwhile
// nothing else touches the settings or the copy.
#include <cstdint>

#include "stubs/setup/bootstrapper/SetupJob.h"

class MsiBaseInstaller;

class TransformsJob : public SetupJob {
public:
    explicit TransformsJob(MsiBaseInstaller& installer) : installer_(installer) {}

    // Every ';'-separated piece in order (empty ones too) through
    // MsiBaseInstaller::ApplyTransform, with the given package's folder as
    // the current directory. Returns 0.
    int32_t Run();
    // SetupJob: Run, then End(0, 0) on a progress sink.
    int Execute(IBootstrapperProgress* progress, void* context) override;

private:
    MsiBaseInstaller& installer_;
};
