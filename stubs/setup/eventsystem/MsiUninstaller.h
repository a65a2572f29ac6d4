#pragma once
// The removal of an installed product: MsiInstaller over "InstallUISequence"
// with REMOVE=ALL, two progress texts and a confirmation question.
#include "stubs/setup/eventsystem/MsiInstaller.h"

class MsiUninstaller : public MsiInstaller {
public:
    // Sets REMOVE=ALL in the settings and keeps their current uiLevel.
    MsiUninstaller(SessionSettings* settings, std::wstring* extractionFolder, UiPipeChannel* channel,
                   PreparingDialog* preparingDialog);

    // The base's Initialize; then Progress1 := CtrlEvtRemoving and
    // Progress2 := CtrlEvtremoves in the session.
    bool Initialize(bool terminating) override;
    // True without asking for the no-UI level (2) or a package without the
    // UIText "UninstallMsg"; false without a session. Otherwise asks through
    // the installer (a yes/no warning that reaches the external UI handler);
    // "Yes" lowers the run to reduced UI (4).
    bool ConfirmStart() override;

    int32_t GetKeptUiLevel() const { return keptUiLevel_; }

private:
    int32_t keptUiLevel_;
};
