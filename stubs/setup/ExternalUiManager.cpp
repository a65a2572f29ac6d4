#include "stubs/setup/ExternalUiManager.h"
#include <cwchar>

ExternalUiManager::ExternalUiManager(std::deque<std::wstring>& arguments) {
    settings_.arguments = &arguments;
}

ExternalUiManager::~ExternalUiManager() = default;

uint32_t ExternalUiManager::ParseCommandLine() {
    // The package and product switches and "/no_ini"; the full msiexec grammar
    // comes with the installer session.
    if (!settings_.arguments)
        return 0;
    auto& args = *settings_.arguments;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        bool hasNext = i + 1 < args.size();
        if ((_wcsicmp(a.c_str(), L"/i") == 0 || _wcsicmp(a.c_str(), L"/package") == 0) && hasNext) {
            settings_.action = InstallActionInstall;
            settings_.packagePath = args[++i];
        } else if ((_wcsicmp(a.c_str(), L"/x") == 0 || _wcsicmp(a.c_str(), L"/uninstall") == 0) && hasNext) {
            settings_.action = InstallActionUninstall;
            const std::wstring& target = args[++i];
            if (!target.empty() && target[0] == L'{')
                settings_.productCode = target;
            else
                settings_.packagePath = target;
        } else if (_wcsicmp(a.c_str(), L"/no_ini") == 0) {
            settings_.noIni = true;
        } else if (_wcsicmp(a.c_str(), L"/uithread") == 0) {
            settings_.uiThread = true;
        }
    }
    return 0;
}

void ExternalUiManager::Init(PreparingDialog* preparingDialog, std::deque<std::wstring>& arguments) {
    settings_.preparingDialog = preparingDialog;
    settings_.arguments = &arguments;
}

int32_t ExternalUiManager::Execute() {
    // Installing needs the installer session, which is not built yet.
    return 1603;
}

int32_t ExternalUiManager::Run(const std::wstring&, PreparingDialog* preparingDialog) {
    settings_.preparingDialog = preparingDialog;
    return 1603;
}
