/*
 * Runs a setup program's start-up and turns payload errors into an exit code. Init parses the
 * command line and runs at most one one-shot mode; when it returns false, the full run follows,
 * and Prepare opens the payload and loads its settings. LoadSettings is the quieter way in: it
 * configures the payload reader alone, without touching the UI settings or the result code.
 * Prepare relies on the options Init has parsed. Both ways locate the payload through the cached
 * setup path, and ReportExtractionResult maps reader codes to the result that GetExitCode returns.
 */
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "platform/core/FileUtil.h"
#include "platform/core/Printf.h"
#include "platform/core/SetupLog.h"
#include "platform/core/UserMessages.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/DecoderLibrary.h"
#include "stubs/setup/bootstrapper/ExtractResult.h"
#include "stubs/setup/bootstrapper/JarUnpackThread.h"
#include <string>

// A null command line becomes an empty text, so commandLine_ can be parsed and logged without
// further tests.
SetupApplication::SetupApplication(const wchar_t* commandLine, ExternalUiManager* manager)
    : manager_(manager),
      commandLine_(commandLine ? commandLine : L""),
      archives_(DecoderLibrary::Process(), &RunJarUnpackerThread) {
    // The reader and the language manager receive addresses of members of this object, so those
    // pointers hold only while the object stays where it is.
    extractor_.SetArchiveExtraction(&archives_);
    languages_.reset(new UiLanguageManager(&preparingDialog_, &extractor_));
}

SetupApplication::~SetupApplication() {
    // The estimate worker uses this object and the payload reader.
    EndEstimate();
    // Has to follow EndEstimate: a worker still waiting for its client would not end by itself,
    // and this wait could then last indefinitely.
    WaitForEstimateWorker();
}

bool SetupApplication::Init() {
    options_.ParseCommandLine(commandLine_);
    // Logging starts before a mode is chosen, so the one-shot modes can write to the log too.
    if (options_.HasOption(kOptLog)) StartLogging();

    // The order of the tests is the precedence: with both the help and the extract option given,
    // help is shown and nothing is extracted.
    if (options_.HasOption(kOptHelp)) {
        ShowHelp();
    } else if (options_.HasOption(kOptListLanguages)) {
        ListLanguages();
    } else if (options_.HasOption(kOptExtractLzma)) {
        ExtractLzmaMode();
    } else if (options_.HasOption(kOptExtract)) {
        ExtractTo(options_.GetOptionValue(kOptExtract));
    } else if (options_.HasOption(kOptDeleteLzma)) {
        DeleteLzmaMode();
    } else if (options_.HasOption(kOptGroupsExtract)) {
        ExtractGroupsMode(options_.GetOptionValue(kOptGroupsExtract));
    } else {
        // No one-shot mode was asked for; the options are parsed and the log may be on already.
        return false;
    }
    return true;
}

void SetupApplication::StartLogging() {
    SetLoggingOn(true);
    SetupLog& log = SetupLog::Instance();
    log.SetBanner(RcString(L"\r\n====== Starting logging of \"") + GetSetupPath() + L"\" ====\r\n");
    const RcString path = options_.GetOptionValue(kOptLog);
    // SetPath is ignored once the log is open, so an open log keeps its file.
    if (!path.IsEmpty()) log.SetPath(path);
}

bool SetupApplication::Prepare() {
    // The code is kept rather than tested at once, so the command line is logged and the window
    // gets its name even when this step fails.
    int code = extractor_.GetPackagePath(GetSetupPath());
    extractor_.SetMsiCommandLine(options_.GetMsiexecPart());
    // Both texts are masked before they are logged, because the command line can carry password
    // values.
    if (IsLoggingOn()) {
        LogIfOn((RcString(L"Full command line:") + CommandLineOptions::MaskSecretValues(commandLine_)).GetString());
        const RcString msiexecPart = CommandLineOptions::MaskSecretValues(options_.GetMsiexecPart());
        LogIfOn((RcString(L"Command line to pass to MSI:") + msiexecPart).GetString());
    }
    preparingDialog_.SetProductName(extractor_.GetPackageFilePath());
    // From here on relative paths resolve against the package's folder, for the whole process.
    if (!extractor_.GetPackageFolder().IsEmpty()) SetCurrentDirectoryW(extractor_.GetPackageFolder());
    // Skipped after an earlier failure, so the first error code is the one reported.
    if (code == kExtractOk) code = extractor_.Open();
    if (code != kExtractOk) {
        ReportExtractionResult(code, extractor_.GetLastErrorText());
        return false;
    }
    settings_.Owner = &extractor_;
    // This flag bit tells that the payload has a settings file; without it settings_ is not
    // loaded.
    if (extractor_.GetFlags() & 0x2) {
        IniDocument document;
        // The result can be ignored: a failed read is logged and leaves the document empty, so
        // loading finds no sections.
        ReadSettingsText(document);
        settings_.LoadSettings(document);
        extractor_.SetExtractionFolder(settings_.GetExtractionFolder());
        extractor_.SetPrerequisiteFolder(settings_.GetDownloadFolder());
        extractor_.SetFileExtractFirst(settings_.General.FileExtractFirst);
        SetArchiveSubfolder(settings_.General.DefaultProdCode);
        if (options_.HasOption(kOptForceCleanup)) extractor_.SetForceCleanup(true);
    }
    // Assumed true and taken back in the last branch. If several UI options are given, no UI wins
    // over basic and basic over full; full has to clear both levels, as the settings may have set
    // them.
    uiOptionGiven_ = true;
    if (options_.HasOption(kOptNoUi)) {
        settings_.SetQuietUi(true);
    } else if (options_.HasOption(kOptBasicUi)) {
        settings_.SetBasicUi(true);
    } else if (options_.HasOption(kOptFullUi)) {
        settings_.SetQuietUi(false);
        settings_.SetBasicUi(false);
    } else {
        uiOptionGiven_ = false;
    }
    return true;
}

// Reading the code has a side effect: each call adds a line while logging is on. GetResultCode
// returns the same value without it.
int32_t SetupApplication::GetExitCode() {
    if (IsLoggingOn()) LogIfOn(WFormat(L"Code returned to Windows by setup:%d", resultCode_).c_str());
    return resultCode_;
}

const RcString& SetupApplication::GetSetupPath() {
    // A path set from outside is not empty and therefore wins over the module's name. After a
    // failed lookup the path stays empty and the next call tries again.
    if (setupPath_.IsEmpty()) {
        wchar_t buffer[MAX_PATH] = {};
        // The function returns 0 on failure and the buffer size, 260, when the name was cut, so
        // the longest name accepted has 259 characters.
        const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        // A name that fills the buffer is cut: take none rather than a wrong one.
        if (length > 0 && length < MAX_PATH) setupPath_ = RcString(buffer, static_cast<int>(length));
    }
    return setupPath_;
}

RcString SetupApplication::GetSetupFileName() {
    RcString name = FileUtil::GetFileNamePart(GetSetupPath());
    // Only the last extension goes: "Setup.1.2.exe" gives "Setup.1.2".
    const int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Left(dot) : name;
}

int SetupApplication::ReadSettingsText(IniDocument& document) {
    // Empties the document first, so that a failed read does not leave the caller with older
    // content.
    document.Parse(L"", 0);
    std::wstring text;
    const int code = extractor_.ReadSettingsText(text);
    if (code != kExtractOk) {
        LogIfOn(WFormat(L"The settings file of the setup cannot be read (error %d); defaults are used.", code).c_str());
        return code;
    }
    // An empty settings file counts as success and gives an empty document.
    if (!text.empty()) document.Parse(text.c_str(), text.size());
    return kExtractOk;
}

bool SetupApplication::LoadSettings() {
    int code = extractor_.GetPackagePath(GetSetupPath());
    preparingDialog_.SetProductName(extractor_.GetPackageFilePath());
    if (code == kExtractOk) code = extractor_.Open();
    if (code != kExtractOk) {
        // The one-shot modes show nothing here; the reason goes to the log.
        LogIfOn(ExtractionResultText(code, extractor_.GetLastErrorText()).GetString());
        return false;
    }
    if (extractor_.GetFlags() & 0x2) {
        IniDocument document;
        ReadSettingsText(document);
        // A local object, so the values reach the reader while settings_ stays as it was.
        SetupOptions options(&extractor_);
        options.LoadSettings(document);
        extractor_.SetExtractionFolder(options.GetExtractionFolder());
        extractor_.SetCleanupMode(options.General.KeepFiles);
        SetArchiveSubfolder(options.General.DefaultProdCode);
        extractor_.SetUnpackJars(options.General.PackJars);
        extractor_.SetFileExtractFirst(options.General.FileExtractFirst);
    }
    return true;
}

void SetupApplication::SetArchiveSubfolder(const RcString& productCode) {
    const int length = productCode.GetLength();
    // A braced product code has 38 characters: Mid(30, 7) takes the seven digits before the
    // closing brace. The length test keeps the start index from going negative.
    if (length >= 8) extractor_.SetArchiveSubfolderOverride(productCode.Mid(length - 8, 7));
}

RcString SetupApplication::ExtractionResultText(int code, const RcString& text) {
    // Success and cancelling stay silent even when a text was passed, so this test must come
    // before the next one.
    if (code == kExtractOk || code == kExtractCancelled || code == kExtractJarsCancelled) return RcString();
    // The reader's own text is more specific than the general strings below and takes precedence,
    // also for missing disk space.
    if (!text.IsEmpty()) return text;
    switch (code) {
    case kExtractIoError: return LoadSetupString(IDS_FILE_READ_ERROR);
    case kExtractBadFooter: return LoadSetupString(IDS_ARCHIVE_CORRUPTED);
    case 6: return LoadSetupString(IDS_ARCHIVE_UNSUPPORTED_VERSION);
    case 7: return LoadSetupString(IDS_INSTALLER_NOT_STARTED);
    case kExtractNoDiskSpace: return RcString();  // the space question was asked already
    default: return LoadSetupString(IDS_EXTRACTION_ERROR);
    }
}

void SetupApplication::ReportExtractionResult(int code, const RcString& text) {
    if (code == kExtractOk) {
        resultCode_ = kSetupSucceeded;
        return;
    }
    // Cancelling by the user is kept apart from failure: result -1 instead of 1, and no message.
    if (code == kExtractCancelled || code == kExtractJarsCancelled) {
        resultCode_ = kSetupCancelled;
        return;
    }
    // Set before the message is chosen, so a failure without a text, such as missing disk space,
    // still ends with result 1.
    resultCode_ = kSetupFailed;
    const RcString message = ExtractionResultText(code, text);
    if (!message.IsEmpty()) ShowErrorMessage(message, false);
}
