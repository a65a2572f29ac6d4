#pragma once
// The setup program's application object: owns the parsed command line, the
// payload reader, the Preparing window, the settings read from the payload and
// the setup's result code. Init runs the one-shot options (help, language
// list, the extraction modes); Run is the setup run. One per process, used on
// the main thread.
#include "platform/core/Holders.h"
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/CommandLineOptions.h"
#include "stubs/setup/bootstrapper/DecoderArchiveExtraction.h"
#include "stubs/setup/bootstrapper/DeferredDeleteScript.h"
#include "stubs/setup/bootstrapper/IBootstrapper.h"
#include "stubs/setup/bootstrapper/IniDocument.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/bootstrapper/PreparingDialog.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include <windows.h>
#include <cstdint>
#include <vector>

class ExternalUiManager;
struct ExtractionCallbacks;

// The setup's result codes besides the installation's own.
enum SetupResult : int32_t {
    kSetupSucceeded = 0,
    kSetupFailed = 1,
    kSetupCancelled = -1,
};

class SetupApplication : public IBootstrapper {
public:
    // The command-line text is borrowed and outlives the object; the manager
    // is not owned. No other work.
    SetupApplication(const wchar_t* commandLine, ExternalUiManager* manager);
    // Members go in reverse order: the payload reader removes what it
    // extracted, the deletion script (when set) is started.
    ~SetupApplication() override;
    SetupApplication(const SetupApplication&) = delete;
    SetupApplication& operator=(const SetupApplication&) = delete;

    // Parses the command line, starts the log for "/exelog" and runs the first
    // one-shot option given. True when one ran (the caller skips Run). Never
    // throws a failure out: it ends in the result code.
    bool Init();
    // The setup run. With prepareOnly: payload, settings file, extraction
    // folder and UI letters only, nothing is removed at exit. The full run is
    // not built yet and does nothing. Returns the result code.
    int Run(bool prepareOnly);
    // The result code; logs "Code returned to Windows by setup:<code>" first
    // when logging is on.
    int32_t GetExitCode();
    PreparingDialog* GetPreparingDialog() { return &preparingDialog_; }

    // The setup file's path: the running module's (at most 260 characters)
    // unless one was set; empty when the module name cannot be read.
    const RcString& GetSetupPath();
    // The setup whose payload this process works on (a temporary copy's
    // origin; tests point it at a fixture).
    void SetSetupPath(const RcString& path) { setupPath_ = path; }
    // The setup path's file name without folder and extension.
    RcString GetSetupFileName();

    // Fills document from the payload's settings file. 0; otherwise the
    // ExtractResult of the failed read (logged), and document stays empty.
    int ReadSettingsText(IniDocument& document);
    // Opens the payload and, when it has a settings file, takes extraction
    // folder, clean-up mode, archive subfolder, JAR flag and files to extract
    // first from it. False (with a log line) when the payload cannot be
    // opened. The object's own settings are not filled.
    bool LoadSettings();
    // The payload reader's archive subfolder becomes the seven characters
    // before the last one of productCode; texts shorter than eight characters
    // change nothing.
    void SetArchiveSubfolder(const RcString& productCode);
    // Turns a payload result code into the result code and, for a failure,
    // a message (the text when given, else the code's own string).
    void ReportExtractionResult(int code, const RcString& text);

    // The one-shot modes.
    void ShowHelp();
    void ListLanguages();
    void ExtractTo(const RcString& folder);
    void ExtractGroupsMode(const RcString& groupList);

    // ";"-separated decimal group numbers; parts that are not a number of
    // 0 to 4294967295 (blanks around it allowed) are left out.
    static std::vector<uint32_t> ParseGroupList(const RcString& groupList);
    // "/out": surrounding double quotes removed, made absolute against the
    // current folder, a trailing backslash added. Empty for an empty value.
    static RcString MakeOutputFolder(const RcString& value);
    // The message for a failed payload operation: text when not empty, else
    // the code's string resource; empty for 0, 15, and 10 without a text.
    static RcString ExtractionResultText(int code, const RcString& text);

    const CommandLineOptions& GetCommandLineOptions() const { return options_; }
    PayloadExtractor& GetPayloadExtractor() { return extractor_; }
    SetupOptions& GetSetupOptions() { return settings_; }
    int32_t GetResultCode() const { return resultCode_; }

private:
    void StartLogging();
    void ExtractLzmaMode();
    void DeleteLzmaMode();
    // Run's preparation: payload, settings, UI letters. False when the
    // payload could not be opened (reported).
    bool Prepare();
    // The Preparing window's progress dialog, made on first use.
    const ExtractionCallbacks* GetProgressCallbacks();
    void TakePassword();

    RcString setupPath_;
    ExternalUiManager* manager_;
    int32_t resultCode_ = kSetupSucceeded;
    const wchar_t* commandLine_;
    CommandLineOptions options_;
    // Decodes the payload's archives; outlives the reader that uses it.
    DecoderArchiveExtraction archives_;
    PayloadExtractor extractor_;
    DeferredDeleteScript deferredDelete_;
    PreparingDialog preparingDialog_;
    bool maintenanceMode_ = false;
    RcString installedProductCode_;
    ScopedHandle estimateThread_;
    ScopedHandle estimateReady_;
    int32_t currentStep_ = -1;
    bool quietUi_ = false;
    LANGID uiLanguage_ = 0;
    bool rebootPending_ = false;
    RcString packagePath_;
    SetupOptions settings_;
    RcString stepErrorText_;
    int32_t stepErrorCode_ = 0;
    ExtractionCallbacks* progressSink_ = nullptr;
    bool minorUpgrade_ = false;
    bool patch_ = false;
    ExtractionCallbacks progressCallbacks_;
    bool progressCallbacksMade_ = false;
};
