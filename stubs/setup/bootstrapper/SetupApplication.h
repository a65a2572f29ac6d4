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
#include "stubs/setup/bootstrapper/SingleInstanceWatcher.h"
#include "stubs/setup/bootstrapper/UiLanguageManager.h"
#include <windows.h>
#include <cstdint>
#include <memory>
#include <vector>

class ExternalUiManager;
class PipeChannel;
class SetupJob;
struct ExtractionCallbacks;

// The index of the package placeholder "//" in commandLine (at the start or
// after a blank, and at the end or before a blank), or -1. Every escaped
// "|//" in the text loses its "|" on the way, also after the placeholder.
int FindPackagePlaceholder(RcString& commandLine);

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
    // Tells a waiting estimate worker to close and waits for it; then the
    // members go in reverse order: the payload reader removes what it
    // extracted, the deletion script (when set) is started.
    ~SetupApplication() override;
    SetupApplication(const SetupApplication&) = delete;
    SetupApplication& operator=(const SetupApplication&) = delete;

    // Parses the command line, starts the log for "/exelog" and runs the first
    // one-shot option given. True when one ran (the caller skips Run). Never
    // throws a failure out: it ends in the result code.
    bool Init();
    // The setup run: payload, temporary copy, settings, UI level, single
    // instance, UI language, preparatory jobs, install step and clean-up.
    // With prepareOnly it stops after payload, settings file, extraction
    // folder and UI letters, and nothing is removed at exit. Failures end in
    // the result code (shown or logged by the UI level). Returns the result
    // code.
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

    // ---- the setup run's steps ----
    // Copies the setup into the temporary folder and starts the copy with
    // "/originalPath". 0 when the copy was started; 1 (also the result code)
    // when the copy or the start failed.
    int RelaunchFromCopy();
    // "/username" + "/password" become the process-wide proxy credentials;
    // the quiet-downloads flag follows the quiet UI.
    void TakeProxyCredentials();
    // The update check, once per run (marks "/exenoupdates"). True when a
    // newer setup took over.
    bool CheckForUpdate();
    // Marks "/forcecleanup" and stores what a run resumed after a reboot
    // starts: the payload file and the rebuilt command line without any
    // password value.
    void PublishResumeCommand();
    // With Options "U" (not "u"): uninstalls the installed product when its
    // version equals the settings' ProductVersion in all four parts.
    void RemoveSameVersion();
    // Sets the UI language: "/exelang", the installed or related product's
    // language, else the language manager's choice.
    void SelectUiLanguage();
    // The language of the first installed product of the ProductCode list
    // (its recorded language, else the list's number); 0 when none.
    LANGID LanguageOfInstalledProduct();

    // Makes commandLine a complete msiexec command line for packagePath:
    // action and quoted package at the placeholder (or a template in front),
    // then, unless the payload is a patch, transform, TW_SETUPEXEPATH,
    // SETUPEXEDIR and EXE_CMD_LINE (the setup's switches without password
    // values). Sets the minor-upgrade and patch flags when a template is used.
    // Always true.
    bool BuildMsiexecCommandLine(RcString& commandLine, const RcString& setupPath, const RcString& packagePath);
    // With Options "u": the package's product is installed with a lower
    // version. False whenever something cannot be read.
    bool IsMinorUpgrade(const RcString& packagePath);
    // Runs the installation: in-process through the manager, or (patch,
    // minor upgrade, no manager) as msiexec.exe from the system folder. 0 when
    // it ran (its result is the result code); 7 when msiexec.exe could not be
    // started (result code 1, message shown).
    int LaunchMsiexec(const RcString& commandLine);
    bool IsMinorUpgradeRun() const { return minorUpgrade_; }
    bool IsPatchRun() const { return patch_; }
    // The language of the embedded transform (0: none); SelectUiLanguage
    // sets it to the language manager's current language.
    void SetTransformLanguage(LANGID language) { transformLanguage_ = language; }

    // The install step: AppX, web package or the payload's package. Returns
    // the result code.
    int InstallStep(const RcString& msiexecCommandLine);
    // The AppX check and install jobs. 0.
    int InstallAppx();
    // Takes "/aespassword" or asks for the package password when the payload
    // is protected and the UI may be used; callbacks become the progress
    // dialog's then (else null). The password goes to the payload reader.
    void PromptPackagePassword(const ExtractionCallbacks*& callbacks);
    // Thread routine (argument: the SetupApplication): serves the size
    // estimate and the deferred extraction over the setup pipes. 0.
    static DWORD WINAPI EstimateWorker(void* argument);
    // Tells a worker still waiting for its client to close ("CLOSE" on the
    // estimate pipe); does not wait.
    void EndEstimate();
    // "Tarnwik_Estimate_" / "Tarnwik_Extract_" with the path after an ANSI
    // round trip.
    static RcString EstimatePipeSuffix(const RcString& payloadPath);
    static RcString ExtractPipeSuffix(const RcString& payloadPath);
    // Whether a setup at path needs a temporary copy before it runs: archive
    // mode (flag 0x1) without 0x2000, a drive path (no UNC) whose root is not
    // a fixed drive.
    static bool NeedsTemporaryCopy(uint32_t flags, const RcString& path, UINT(WINAPI* driveType)(LPCWSTR root));

    const CommandLineOptions& GetCommandLineOptions() const { return options_; }

    // IBootstrapper (the pointer accessors of payload reader and settings are
    // its GetPayloadExtractor / GetSetupOptions; never null)
    int SetPrereqsOption(const RcString& indexes) override;
    bool IsQuietUi() override;
    bool IsBasicUi() override;
    void SetCurrentStep(int32_t step) override;
    int32_t GetCurrentStep() override;
    PayloadExtractor* GetPayloadExtractor() override { return &extractor_; }
    bool GetExtUiStub() override;
    RcString GetSaveExtUiStub() override;
    RcString GetMsiCertData() override;
    RcString GetExtractionFolder() override;
    RcString GetProductCode() override;
    LANGID GetUiLanguage() override;
    void SetUiLanguage(LANGID language) override;
    CommandLineOptions* GetParsedOptions() override { return &options_; }
    int SearchPrerequisites(IBootstrapperProgress* progress) override;
    int InstallPrerequisites(IBootstrapperProgress* progress) override;
    SetupOptions* GetSetupOptions() override { return &settings_; }
    void AppendPrereqProperties(std::vector<RcString>& properties) override;
    void SetStepError(int32_t code, const wchar_t* text) override;
    int32_t GetStepError(RcString& text) override;
    void SetProgressSink(ExtractionCallbacks* sink) override;
    ExtractionCallbacks* GetProgressSink() override;
    // end IBootstrapper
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
    // The run after the payload is open (Run's phases from the quiet UI on).
    void RunAfterPrepare(bool relaunched);
    // Waits for the estimate worker to end (it uses this object).
    void WaitForEstimateWorker();
    // Runs job directly when the UI is quiet, else behind the Preparing
    // window with the string textId.
    void RunJob(SetupJob& job, UINT textId);
    // The steps handed to the single-instance watcher, the language manager,
    // the jobs and the resume scheduling.
    bool AnotherInstanceRuns();
    void SelectLanguageByManager();
    void CheckMaintenanceMode();
    bool IntegrityHolds();
    void RemoveScheduledResume();
    void DeleteExtractedFilesStep();
    LANGID LanguageOfRelatedProducts();
    void UninstallProduct(const RcString& productCode);
    bool UrlAnswers(const RcString& url);
    // The part of the estimate worker that runs with both pipes open.
    void ServeEstimatePipes(PipeChannel& estimate, PipeChannel& extract);
    bool OpenedFromTemporaryCopy(const RcString& originalPath);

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
    LANGID transformLanguage_ = 0;
    bool uiOptionGiven_ = false;
    // Held while the run lasts: another copy of the same payload sees it.
    SingleInstanceWatcher instanceWatcher_;
    // Released first: the language library goes before the files are removed.
    std::unique_ptr<UiLanguageManager> languages_;
};
