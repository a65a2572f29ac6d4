#pragma once
// The repair of an installed product: handed to msiexec.exe as a whole.
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"

class MsiRepairInstaller : public MsiBaseInstaller {
public:
    MsiRepairInstaller(SessionSettings* settings, std::wstring* extractionFolder)
        : MsiBaseInstaller(settings, extractionFolder, nullptr, nullptr) {}

    // Opens nothing; true.
    bool Initialize(bool terminating) override { return true; }
    // Runs msiexec.exe; its exit code (or the start error).
    int32_t Run() override;
    bool UsesNativeUi() override { return false; }
};
