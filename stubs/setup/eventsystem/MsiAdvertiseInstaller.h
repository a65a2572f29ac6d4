#pragma once
// The advertisement of a package: no session is opened; the package file is
// advertised by MsiAdvertiseProductW in the execute process.
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"

class MsiAdvertiseInstaller : public MsiBaseInstaller {
public:
    MsiAdvertiseInstaller(SessionSettings* settings, std::wstring* extractionFolder)
        : MsiBaseInstaller(settings, extractionFolder, nullptr, nullptr) {}

    // Answers whether the package is trusted; opens nothing.
    bool Initialize(bool terminating) override;
    // In the UI process the execute phase's result; in the execute process
    // (CLIENTPROCESSID set) the result of MsiAdvertiseProductW (user
    // assignment unless "/jm" asked for the machine).
    int32_t Run() override;
    std::wstring GetModeAction() override { return L"ADVERTISE"; }
};

// The script-path argument of MsiAdvertiseProductW: the assignment constant
// ADVERTISEFLAGS_MACHINEASSIGN (0) for a per-machine advertisement, else
// ADVERTISEFLAGS_USERASSIGN (1), passed as the pointer value.
LPCWSTR GetAdvertiseAssignment(bool perMachine);
