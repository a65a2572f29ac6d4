#pragma once
// The administrative installation: MsiInstaller over "AdminUISequence" with
// the top-level action "ADMIN".
#include "stubs/setup/eventsystem/MsiInstaller.h"

class MsiAdminInstaller : public MsiInstaller {
public:
    MsiAdminInstaller(SessionSettings* settings, std::wstring* extractionFolder, UiPipeChannel* channel,
                      PreparingDialog* preparingDialog)
        : MsiInstaller(settings, extractionFolder, channel, preparingDialog, L"AdminUISequence") {}

    std::wstring GetModeAction() override { return L"ADMIN"; }
};
