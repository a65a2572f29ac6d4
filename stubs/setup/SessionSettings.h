#pragma once
// The settings of one installer run, from the msiexec-style command line and
// from the setup application.
#include "stubs/setup/bootstrapper/DeferredDeleteScript.h"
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

// Bits of the "/l" letters (and of the package's MsiLogging property).
enum LogModes : uint32_t {
    LogModeInfo = 0x1,            // i
    LogModeWarning = 0x2,         // w
    LogModeError = 0x4,           // e
    LogModeActionStart = 0x8,     // a
    LogModeActionRecord = 0x10,   // r
    LogModeUser = 0x20,           // u
    LogModeCommonData = 0x40,     // c
    LogModeOutOfMemory = 0x80,    // m
    LogModeOutOfDisk = 0x100,     // o
    LogModeProperties = 0x200,    // p
    LogModeVerbose = 0x400,       // v
    LogModeExtraDebug = 0x800,    // x
    LogModeAppend = 0x1000,       // +
    LogModeFlushEachLine = 0x2000,// !
    LogModeAll = 0x4000,          // *
};

// Bits of the "/f" letters: the program's own values, not REINSTALLMODE's.
enum RepairModes : uint32_t {
    RepairModeMissingFile = 0x1,       // p
    RepairModeOlderVersion = 0x2,      // o
    RepairModeEqualVersion = 0x4,      // e
    RepairModeDifferentVersion = 0x8,  // d
    RepairModeChecksum = 0x10,         // c
    RepairModeAllFiles = 0x20,         // a
    RepairModeUserRegistry = 0x40,     // u
    RepairModeMachineRegistry = 0x80,  // m
    RepairModeShortcuts = 0x100,       // s
    RepairModeCachePackage = 0x200,    // v
};

// ORs the LogModes bit of every letter found anywhere in text into bits.
void ParseLogModes(const std::wstring& text, uint32_t& bits);
// The log path made absolute: kept when it starts with "\\" or has ':' as
// its second character, else resolved against the executable's folder (not
// the current directory); long-path prefixed when it is long.
std::wstring ResolveLogPath(const std::wstring& text);

struct SessionSettings {
    // Inserts the pair or replaces the value of an existing name.
    void SetProperty(const std::wstring& name, const std::wstring& value);
    // The value, empty when absent. Names compare exactly.
    std::wstring GetProperty(const std::wstring& name) const;
    // True when CLIENTPROCESSID is non-empty: this process runs the execute
    // phase for a UI process.
    bool HasClientProcessId() const;
    // The parent folder of originalPackagePath, or of packagePath while no
    // copy exists.
    std::wstring GetOriginalPackageFolder() const;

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
    DeferredDeleteScript deferredDelete;
    std::wstring setupProductCodes;
    std::wstring saveExtUiStub;
    std::wstring msiCertData;
    std::wstring extractionFolder;
    PreparingDialog* preparingDialog = nullptr;
    bool setupReducedUi = false;
};
