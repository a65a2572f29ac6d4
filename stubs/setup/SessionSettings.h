#pragma once
// The settings of one installer run, from the msiexec-style command line and
// from the setup application.
#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <unordered_map>

class PreparingDialog;

enum InstallAction : int32_t {
    InstallActionInstall = 0,
    InstallActionAdmin = 1,
    InstallActionAdvertise = 2,
    InstallActionUninstall = 3,
    InstallActionRepair = 4,
};

struct SessionSettings {
    int32_t action = InstallActionInstall;
    std::wstring packagePath;
    std::wstring originalPackagePath;
    std::wstring productCode;
    bool instance = false;
    bool packageCopied = false;
    bool advertisePerUser = false;
    bool advertisePerMachine = false;
    int32_t uiLevel = 5;
    bool quiet = false;
    bool passive = false;
    bool noRestart = false;
    bool promptRestart = false;
    bool forceRestart = false;
    std::wstring logFile;
    uint32_t logModes = 0;
    uint32_t repairModes = 0;
    bool uiThread = false;
    bool noIni = false;
    std::unordered_map<std::wstring, std::wstring> properties;
    std::list<std::wstring> transforms;
    std::deque<std::wstring>* arguments = nullptr;
    std::wstring setupProductCodes;
    std::wstring saveExtUiStub;
    std::wstring msiCertData;
    std::wstring extractionFolder;
    PreparingDialog* preparingDialog = nullptr;
    bool setupReducedUi = false;
};
