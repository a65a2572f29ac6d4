/*
 * Runs the installer's OpenPackage and reports 0 whatever came of it.
 */
#include "stubs/setup/eventsystem/OpenPackageJob.h"

#include "stubs/setup/eventsystem/MsiBaseInstaller.h"

int OpenPackageJob::Execute(IBootstrapperProgress* progress, void* context) {
    installer_.OpenPackage();
    if (progress)
        progress->End(0, 0);
    return 0;
}
