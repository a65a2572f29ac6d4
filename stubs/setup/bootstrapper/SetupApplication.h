#pragma once
// The setup program's application object.
#include "stubs/setup/bootstrapper/IBootstrapper.h"
#include "stubs/setup/bootstrapper/PreparingDialog.h"
#include <cstdint>

class ExternalUiManager;

class SetupApplication : public IBootstrapper {
public:
    // The command-line text is borrowed and outlives the object.
    SetupApplication(const wchar_t* commandLine, ExternalUiManager* manager);
    ~SetupApplication() override;
    SetupApplication(const SetupApplication&) = delete;
    SetupApplication& operator=(const SetupApplication&) = delete;

    // Parses the command line and runs the one-shot options; true when one ran.
    bool Init();
    // The setup run; with prepareOnly only payload, settings and UI mode.
    int Run(bool prepareOnly);
    // The setup's result code.
    int32_t GetExitCode();
    PreparingDialog* GetPreparingDialog() { return &preparingDialog_; }

private:
    const wchar_t* commandLine_;
    ExternalUiManager* manager_;
    int32_t resultCode_ = 0;
    PreparingDialog preparingDialog_;
};
