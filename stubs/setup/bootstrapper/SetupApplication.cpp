#include "stubs/setup/bootstrapper/SetupApplication.h"

SetupApplication::SetupApplication(const wchar_t* commandLine, ExternalUiManager* manager)
    : commandLine_(commandLine), manager_(manager) {}

SetupApplication::~SetupApplication() = default;

bool SetupApplication::Init() { return false; }

int SetupApplication::Run(bool prepareOnly) {
    (void)prepareOnly;
    return resultCode_;
}

int32_t SetupApplication::GetExitCode() { return resultCode_; }
