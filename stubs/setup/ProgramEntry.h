#pragma once
#include <windows.h>
#include <functional>

struct SessionSettings;

// Runs the whole program on the main thread for the command line that Windows
// passed (without the program name) and returns the process exit code: the
// setup's result in the setup mode, the installation's result in the
// external-UI mode, 0 after a one-shot option in the external-UI mode.
int RunProgram(const wchar_t* commandLine);

// Exit codes when an exception reaches the entry.
enum EntryFailureCode : int {
    kSetupModeFailure = 1,           // the setup's own failure code
    kExternalUiModeFailure = 1603,   // ERROR_INSTALL_FAILURE
};

// The external-UI mode runs when the msiexec options named a package path or a
// product code and neither is the setup's package placeholder "//".
bool ChoosesExternalUiMode(const SessionSettings& settings);

// Runs body inside the entry's exception guard. Whatever escapes is presented
// (to nobody, with the silent hook) and gives the failure code of the mode that
// body had chosen by then (externalUiMode), never 0.
int RunGuarded(const std::function<int(bool& externalUiMode)>& body);
