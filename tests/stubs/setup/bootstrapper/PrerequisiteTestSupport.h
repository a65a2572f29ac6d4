#pragma once
// A SetupApplication over a payload fixture whose settings are replaced by a
// given settings text, and a progress object that records what a setup step
// reports.
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include <memory>
#include <string>
#include <vector>

// Three prerequisites: "Found" (a criterion that holds), "Missing" (a setup
// file nothing finds, return value name MISSING_RV) and "Site" (a web site
// nothing finds). extraOptions is appended to the Options of "Missing".
std::wstring ThreePrerequisitesSettings(const std::wstring& missingOptions = L"");

// Opens fixture (a payload of bootstrapper_tests) and loads settingsText as
// the setup's settings. Fails the current test when the payload does not open.
std::unique_ptr<SetupApplication> MakeSetupWithSettings(const wchar_t* commandLine, const std::wstring& fixture,
                                                        const std::wstring& settingsText);

// Turns the process log on and reads what was written to it from the
// construction on (the log opens in a file of folder when it is not open).
class PrerequisiteLogWatch {
public:
    explicit PrerequisiteLogWatch(const std::wstring& folder);
    ~PrerequisiteLogWatch();
    // The entries written since construction, each without its time stamp.
    std::vector<std::wstring> Entries() const;

private:
    size_t start_ = 0;
    bool wasOn_ = false;
};

struct ReportedError {
    std::wstring subject;
    int code;
};

class RecordingBootstrapperProgress : public IBootstrapperProgress {
public:
    void End(int ok, int reserved) override { ends.push_back({ok, reserved}); }
    bool IsCancelled() override { return cancel; }
    int OnError(const wchar_t* subject, int code, void*) override {
        errors.push_back({subject ? subject : L"", code});
        return code;
    }
    void SetActionText(const wchar_t* text, int kind, int reserved) override {
        actions.push_back(text ? text : L"");
        actionArguments.push_back({kind, reserved});
    }

    bool cancel = false;
    std::vector<std::pair<int, int>> ends;
    std::vector<ReportedError> errors;
    std::vector<std::wstring> actions;
    std::vector<std::pair<int, int>> actionArguments;
};
