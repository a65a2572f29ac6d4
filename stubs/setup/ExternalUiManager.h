#pragma once
// The msiexec-style driver: parses an msiexec command line into
// SessionSettings and runs the installation with the program's own UI.
#include "stubs/setup/SessionSettings.h"
#include <deque>
#include <string>

class IBootstrapper;
class PreparingDialog;

class ExternalUiManager {
public:
    // Builds the settings over the argument list (not owned; it outlives the manager).
    explicit ExternalUiManager(std::deque<std::wstring>& arguments);
    virtual ~ExternalUiManager();
    ExternalUiManager(const ExternalUiManager&) = delete;
    ExternalUiManager& operator=(const ExternalUiManager&) = delete;

    // Parses the argument list, first to last, as an msiexec command line into
    // the settings. Returns 0, or 0xE0000001 for an empty list, an option
    // without its value or an argument that is no option; fields set before
    // the error keep their values.
    uint32_t ParseCommandLine();
    // ORs the RepairModes bit of every letter found anywhere in text.
    void ParseRepairFlags(const std::wstring& text);
    // Appends the texts between ';' to the transform list, in order.
    void SplitTransforms(const std::wstring& text);
    // Takes the setup's preparing window and the argument list for the run.
    void Init(PreparingDialog* preparingDialog, std::deque<std::wstring>& arguments);
    // Runs the installation that the settings describe; returns its result.
    int32_t Execute();
    // Installs in-process with an msiexec command line built by the setup.
    virtual int32_t Run(const std::wstring& commandLine, PreparingDialog* preparingDialog);

    void SetBootstrapper(IBootstrapper* bootstrapper) { bootstrapper_ = bootstrapper; }
    IBootstrapper* GetBootstrapper() const { return bootstrapper_; }
    SessionSettings& Settings() { return settings_; }
    const SessionSettings& Settings() const { return settings_; }

private:
    SessionSettings settings_;
    IBootstrapper* bootstrapper_ = nullptr;
};
