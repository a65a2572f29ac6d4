#pragma once
// The download and opening of a URL package, handed to the UI thread with
// event 5064 so that the preparing window shows its text meanwhile.
#include "stubs/setup/eventsystem/PreparingJob.h"

class MsiBaseInstaller;

class OpenPackageJob : public PreparingJob {
public:
    // text is not owned and outlives the job.
    OpenPackageJob(const std::wstring* text, MsiBaseInstaller& installer) : PreparingJob(text), installer_(installer) {}
    // MsiBaseInstaller::OpenPackage, then End(0, 0) on a progress sink.
    int Execute(IBootstrapperProgress* progress, void* context) override;

private:
    MsiBaseInstaller& installer_;
};
