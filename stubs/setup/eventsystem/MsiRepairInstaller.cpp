/*
 * RunMsiexec leaves its result in exitCode_, which Run hands back.
 */
#include "stubs/setup/eventsystem/MsiRepairInstaller.h"

int32_t MsiRepairInstaller::Run() {
    RunMsiexec();
    return exitCode_;
}
