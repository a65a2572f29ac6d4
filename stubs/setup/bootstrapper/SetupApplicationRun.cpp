// The setup run's main line: payload, temporary copy, settings, UI level,
// single instance, UI language, preparatory jobs, install step, clean-up.
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "platform/core/FileUtil.h"
#include "platform/core/PathUtil.h"
#include "platform/core/Printf.h"
#include "platform/core/SetupLog.h"
#include "platform/core/StringUtil.h"
#include "platform/core/UserMessages.h"
#include "platform/core/VersionNumber.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/CleanupJob.h"
#include "stubs/setup/bootstrapper/FormattedReferences.h"
#include "stubs/setup/bootstrapper/LocaleDisplayName.h"
#include "stubs/setup/bootstrapper/MaintenanceModeJob.h"
#include "stubs/setup/bootstrapper/Md5CheckJob.h"
#include "stubs/setup/bootstrapper/MessagePump.h"
#include "stubs/setup/bootstrapper/PackageQueries.h"
#include "stubs/setup/bootstrapper/ScheduleAtLogon.h"
#include "stubs/setup/bootstrapper/SetupLaunchSeams.h"
#include "stubs/setup/bootstrapper/SetupPaths.h"
#include "stubs/setup/bootstrapper/UiLanguageManager.h"
#include "stubs/setup/bootstrapper/UpdateCheckJob.h"
#include "stubs/setup/prerequisites/CredentialsProvider.h"
#include "stubs/setup/prerequisites/DownloadErrorCallback.h"
#include "stubs/setup/prerequisites/IsInternetAvailable.h"
#include <msi.h>
#include <wininet.h>
#include <cwchar>
#include <string>

namespace {

// The first three bits and the last one are tested against extractor_.GetFlags() in the steps
// below.
constexpr uint32_t kFlagArchiveMode = 0x1;
constexpr uint32_t kFlagSettings = 0x2;
constexpr uint32_t kFlagIntegrity = 0x4;
// Two bits that count together: SelectUiLanguage compares the masked flags with the whole mask, so
// 0x400 without 0x800 does not start the related-product search.
constexpr uint32_t kFlagRelatedLanguage = 0x400 | 0x800;
constexpr uint32_t kFlagNoTemporaryCopy = 0x2000;
// Set wherever this process ends while another process or the caller may still need the extracted
// files.
constexpr int kCleanupKeepAll = 3;

// An empty folder stays empty, so that it does not turn into the root of the current drive.
RcString WithBackslash(const RcString& folder) {
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == L'\\') return folder;
    return folder + L'\\';
}

// The installed product's "VersionString" (buffer grown once); false when it
// cannot be read.
bool ReadInstalledVersion(const RcString& productCode, RcString& version) {
    std::wstring buffer(40, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    UINT result = MsiGetProductInfoW(productCode, INSTALLPROPERTY_VERSIONSTRING, &buffer[0], &size);
    if (result == ERROR_MORE_DATA) {
        // On ERROR_MORE_DATA the size comes back without the terminator: a text of 45 characters
        // reports 45 and needs a buffer of 46.
        buffer.assign(size + 1, L'\0');
        size = static_cast<DWORD>(buffer.size());
        result = MsiGetProductInfoW(productCode, INSTALLPROPERTY_VERSIONSTRING, &buffer[0], &size);
    }
    if (result != ERROR_SUCCESS) return false;
    // On success size is the text length without the terminator. Cutting here keeps the unused
    // zeros of the buffer out of version.
    buffer.resize(size);
    version = RcString(std::move(buffer));
    return true;
}

// Keeps the low 16 bits, so "1033" gives 1033 and "66569" gives 1033 too. Text that does not start
// with a number gives 0, which callers must tell apart from a real "0" themselves.
LANGID ParseLanguageNumber(const RcString& text) {
    return static_cast<LANGID>(wcstoul(text.GetString(), nullptr, 10) & 0xFFFF);
}

}  // namespace

// Settles first which file is the setup: this one, or the original that started this temporary
// copy. Prepare must then succeed before RunAfterPrepare, which reads the settings and the
// extractor's flags. Failures are reported through resultCode_.
int SetupApplication::Run(bool prepareOnly) {
    bool relaunched = false;
    if (options_.HasOption(kOptOriginalPath)) {
        const RcString original = options_.GetOptionValue(kOptOriginalPath);
        // The option names the running file itself, so this is not a copy yet: one is started and
        // this process ends.
        if (original == GetSetupPath()) {
            RelaunchFromCopy();
            return resultCode_;
        }
        // A temporary copy: the payload stays in the setup that started it.
        SetSetupFolder(WithBackslash(FileUtil::GetFolderPart(original)));
        // Must come before SetSetupPath: until then GetSetupPath still names the copy, which is
        // the file to delete, and afterwards it names the original.
        if (OpenedFromTemporaryCopy(original)) deferredDelete_.SetPath(GetSetupPath());
        SetSetupPath(original);
        relaunched = true;
    }

    // Decided from the switches before the payload is read, so that a
    // damaged payload in a run with UI is reported on screen.
    if (!prepareOnly) SetUiShown(!options_.HasOption(kOptNoUi));
    if (!Prepare()) return resultCode_;
    if (prepareOnly) {
        // The caller asked for the prepared files, so they have to outlive this object's clean-up.
        extractor_.SetCleanupMode(kCleanupKeepAll);
        return resultCode_;
    }
    RunAfterPrepare(relaunched);
    return resultCode_;
}

// Each check can end the run by returning before the install step. The order matters: credentials
// precede the update check that uses them, maintenance mode is determined before CheckForUpdate
// reads it, and the resume options are set before a relaunch rebuilds the command line.
void SetupApplication::RunAfterPrepare(bool relaunched) {
    const uint32_t flags = extractor_.GetFlags();
    // The loaded settings now replace the first decision about UI, which rested on the switches
    // alone.
    quietUi_ = settings_.IsQuietUi();
    SetUiShown(!quietUi_);
    TakeProxyCredentials();

    // AnotherInstanceRuns stands first so that the event is claimed even when uiOptionGiven_ lets
    // this run go on beside another one.
    if (AnotherInstanceRuns() && !uiOptionGiven_) {
        // The other copy's files are left alone.
        extractor_.SetCleanupMode(kCleanupKeepAll);
        ShowErrorMessage(LoadSetupString(IDS_ANOTHER_INSTANCE), true);
        return;
    }
    // Comes before the first preparing text, so that the text is shown after the language has been
    // set.
    SelectUiLanguage();
    preparingDialog_.ShowString(IDS_PREPARING, false);

    if (flags & kFlagSettings) CheckMaintenanceMode();
    if (CheckForUpdate()) return;
    if ((flags & kFlagIntegrity) && !IntegrityHolds()) {
        resultCode_ = kSetupFailed;
        return;
    }
    PublishResumeCommand();
    if (!relaunched && NeedsTemporaryCopy(flags, GetSetupPath(), GetSetupLaunchSeams().getDriveType)) {
        // The copy extracts into the same folder and cleans up after itself:
        // nothing is removed under it from here.
        if (RelaunchFromCopy() == 0) extractor_.SetCleanupMode(kCleanupKeepAll);
        // A failed relaunch ends the run too. RelaunchFromCopy has then set kSetupFailed, and the
        // clean-up mode is left as it was.
        return;
    }
    RemoveSameVersion();

    // Arguments for msiexec given on the command line replace the ones from the settings; the two
    // are not merged.
    RcString commandLine = options_.GetMsiexecPart();
    if (commandLine.IsEmpty()) commandLine = ResolveFormatted(settings_.General.MainAppCmdLine, false);
    preparingDialog_.CloseWindowSafely();
    // Applied this late because the earlier exits choose their own mode or leave the present one.
    extractor_.SetCleanupMode(settings_.General.KeepFiles);
    extractor_.SetUnpackJars(settings_.General.PackJars);

    InstallStep(commandLine);
    // The estimate is ended and its worker waited for before the extracted files are deleted, so
    // the two do not overlap.
    EndEstimate();
    WaitForEstimateWorker();
    DeleteExtractedFilesStep();
}

// True for an archive-mode setup on a drive that is not fixed, unless the flags forbid the copy.
// "E:\setup.exe" asks driveType about "E:\", and a CD-ROM or removable answer gives true; a fixed
// "C:\" gives false.
bool SetupApplication::NeedsTemporaryCopy(uint32_t flags, const RcString& path, UINT(WINAPI* driveType)(LPCWSTR)) {
    if (!(flags & kFlagArchiveMode) || (flags & kFlagNoTemporaryCopy)) return false;
    // Guards path[2] and Left(3) below.
    if (path.GetLength() < 3) return false;
    // A network path such as "\\server\share\setup.exe" has no drive root to ask about and runs
    // from where it is.
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\') return false;
    return driveType(path.Left(3)) != DRIVE_FIXED;
}

bool SetupApplication::OpenedFromTemporaryCopy(const RcString& originalPath) {
    // Only the copy RelaunchFromCopy makes is deleted: the running module
    // must be the temporary folder's file of the original's name.
    const RcString running(PathUtil::GetModulePath());
    const RcString copy = FileUtil::GetTempFolder() + FileUtil::GetFileNamePart(originalPath);
    // The last test covers an original that itself lies in the temporary folder: both names are
    // then equal, and deleting the "copy" would delete the user's file.
    return !running.IsEmpty() && running.CompareNoCase(copy) == 0 && running.CompareNoCase(originalPath) != 0;
}

// Returns 0 once the copy is started, without waiting for it. On failure it sets resultCode_ and
// returns kSetupFailed.
int SetupApplication::RelaunchFromCopy() {
    const RcString source = GetSetupPath();
    const RcString target = FileUtil::GetTempFolder() + FileUtil::GetFileNamePart(source);
    // CopyFileW cannot overwrite a read-only or hidden file, and a copy taken from a read-only
    // medium may have kept that attribute from an earlier run.
    if (GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
    if (!CopyFileW(source, target, FALSE)) {
        LogIfOn(WFormat(L"The setup cannot be copied to the temporary folder (error %u).",
                        static_cast<unsigned>(GetLastError())).c_str());
        resultCode_ = kSetupFailed;
        return kSetupFailed;
    }
    // Tells the new process where the payload is. Run sees there that this path differs from its
    // own and does not copy again.
    options_.SetOption(kOptOriginalPath, source);
    // The program path is quoted because the temporary folder may contain spaces.
    const RcString commandLine = RcString(L"\"") + target + L"\" " + options_.RebuildCommandLine(false);
    // The rebuilt line can hold the proxy password, so the log gets a masked text while the new
    // process gets the real one.
    if (IsLoggingOn()) {
        LogIfOn((RcString(L"Starting a temporary copy of the setup:") +
                 CommandLineOptions::MaskSecretValues(commandLine)).GetString());
    }
    preparingDialog_.CloseWindowSafely();
    // CreateProcessW may write into its command line, so it needs a buffer of its own.
    std::wstring writable = commandLine.Std();
    if (!GetSetupLaunchSeams().startProcess(target, &writable[0])) {
        LogIfOn(WFormat(L"The temporary copy of the setup cannot be started (error %u).",
                        static_cast<unsigned>(GetLastError())).c_str());
        resultCode_ = kSetupFailed;
        return kSetupFailed;
    }
    return 0;
}

void SetupApplication::TakeProxyCredentials() {
    if (options_.HasOption(kOptProxyUserName)) {
        GetSetupCredentialsProvider().SetCredentials(options_.GetOptionValue(kOptProxyUserName),
                                                     options_.GetOptionValue(kOptProxyPassword));
        LogIfOn(L"User name and password for proxy server were received from command line and used.");
    }
    // Done with or without a user name. It relies on quietUi_ having been taken from the settings
    // already.
    GetSetupCredentialsProvider().SetNoUi(quietUi_);
}

// True ends the run: the update job returned a nonzero result. Without an address, in quiet mode
// or without a connection the setup simply goes on.
bool SetupApplication::CheckForUpdate() {
    if (maintenanceMode_ || options_.HasOption(kOptNoUpdates)) return false;
    // Every command line rebuilt from now on carries it: the check runs once.
    options_.SetOption(kOptNoUpdates, RcString());
    if (settings_.General.UpdatesUrl.IsEmpty() || quietUi_) return false;
    DownloadErrorCallback probeCallback;
    if (!IsInternetAvailable(&probeCallback, &GetSetupCredentialsProvider())) return false;
    UpdateCheckJob job(&preparingDialog_, settings_.General.ProductVersion, settings_.General.UpdatesUrl);
    RunJob(job, UpdateCheckJob::kTextId);
    return job.GetResult() != 0;
}

// Prepares what a later resume will start: the package path and a command line that carries the
// force-cleanup option.
void SetupApplication::PublishResumeCommand() {
    options_.SetOption(kOptForceCleanup, RcString());
    SetResumeSetupPath(extractor_.GetPackageFilePath());
    // Stored in the Run key or a scheduled task: no password goes there.
    SetResumeCommandLine(options_.RebuildCommandLineWithoutSecrets(false));
}

// Removes an installed product whose version equals the one offered, so that the install step
// starts afresh. Needs the letter U in the options and no u; the search is case-sensitive.
void SetupApplication::RemoveSameVersion() {
    const RcString& letters = settings_.General.Options;
    if (letters.Find(L'U') < 0 || letters.Find(L'u') >= 0) return;
    // When the user asked msiexec to uninstall, removal is left to that command.
    const RcString& part = options_.GetMsiexecPart();
    if (part.Find(L"/x") >= 0 || part.Find(L"/uninstall") >= 0) return;

    // The code listed for the installed language comes first; the default product code serves when
    // the list has none.
    RcString productCode = settings_.GetProductCodeForLanguage(LanguageOfInstalledProduct());
    if (productCode.IsEmpty()) productCode = settings_.General.DefaultProdCode;
    RcString installedText;
    // A version that cannot be read counts as not installed, and nothing is removed.
    if (productCode.IsEmpty() || !ReadInstalledVersion(productCode, installedText)) return;
    VersionNumber installed;
    VersionNumber offered;
    installed.Parse(installedText);
    offered.Parse(settings_.General.ProductVersion);
    if (installed == offered) UninstallProduct(productCode);
}

void SetupApplication::UninstallProduct(const RcString& productCode) {
    const INSTALLUILEVEL level = quietUi_ ? INSTALLUILEVEL_NONE
                                 : settings_.IsBasicUi() ? INSTALLUILEVEL_BASIC
                                                         : INSTALLUILEVEL_DEFAULT;
    ScopedInternalUiLevel scoped(level);
    const UINT result = MsiConfigureProductW(productCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
    // The result is logged but not returned, so the install step follows whatever it was.
    LogIfOn(WFormat(L"The installed product of the same version was removed (result %u).", result).c_str());
}

// Sources in falling order: the command line, the installed product, related products, then the
// language manager. transformLanguage_ is read back from the manager after the choice, so it
// follows what the manager really uses.
void SetupApplication::SelectUiLanguage() {
    UiLanguageManager& languages = *languages_;
    if (options_.HasOption(kOptLanguage)) {
        const RcString text = options_.GetOptionValue(kOptLanguage);
        const LANGID value = ParseLanguageNumber(text);
        languages.EnumLanguageResources();
        // The text is compared with "0" because ParseLanguageNumber also gives 0 for text such as
        // "abc", which this test must not accept.
        if (languages.IsPayloadLanguage(value) || languages.IsBuiltInLanguage(value) || text == L"0") {
            uiLanguage_ = value;
            languages.SetLanguage(value);
            if (IsLoggingOn()) {
                LogIfOn(WFormat(L"A valid language was received from commnad line. This is:%hu", value).c_str());
            }
            transformLanguage_ = languages.GetCurrentLanguage();
            return;
        }
    }

    // Reached without the switch, or when it named a language that is neither in the payload nor
    // built in.
    LANGID chosen = LanguageOfInstalledProduct();
    if (chosen == 0 && (extractor_.GetFlags() & kFlagRelatedLanguage) == kFlagRelatedLanguage) {
        chosen = LanguageOfRelatedProducts();
    }
    if (chosen != 0) {
        uiLanguage_ = chosen;
        languages.SetLanguage(chosen);
        if (IsLoggingOn()) LogIfOn(WFormat(L"Language selected programatically for UI:%hu", chosen).c_str());
    } else {
        SelectLanguageByManager();
    }
    transformLanguage_ = languages.GetCurrentLanguage();
}

void SetupApplication::SelectLanguageByManager() {
    if (IsLoggingOn()) {
        // Read for the log line alone; ChooseLanguage below makes the choice.
        const UiLanguageSettings system = UiLanguageManager::GetSeams().readSettings();
        const LANGID current = system.userUi != 0 ? system.userUi : system.userDefault;
        LogIfOn((RcString(L"Language used for UI:") + GetLocaleDisplayName(current)).GetString());
    }
    languages_->ChooseLanguage();
    uiLanguage_ = languages_->GetCurrentLanguage();
}

LANGID SetupApplication::LanguageOfRelatedProducts() {
    const std::string upgradeCode = WideToMultiByte(settings_.General.UpgradeCode.Std(), CP_ACP);
    LANGID result = 0;
    // A product code has 38 characters with its braces, plus the terminator.
    char product[39] = {};
    // The index must start at 0 and rise by one; the first result other than ERROR_SUCCESS ends
    // the list.
    for (DWORD index = 0; MsiEnumRelatedProductsA(upgradeCode.c_str(), 0, index, product) == ERROR_SUCCESS; ++index) {
        RcString code;
        MultiByteToCString(product, code, CP_ACP);
        LANGID language = FindInstallLanguageValue(code.GetString(), L"Software\\Halvorn\\Tarnwick\\");
        if (language == 0) {
            language = FindInstallLanguageValue(code.GetString(), L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
        }
        // Two related products in different languages, say 1033 and 1031, give no clear answer: 0
        // leaves the choice to the manager.
        if (result != 0 && language != 0 && result != language) {
            result = 0;
            break;
        }
        result = language;
    }
    if (IsLoggingOn()) LogIfOn(WFormat(L"Language of a related product is:%hu", result).c_str());
    return result;
}

// The list holds entries such as "1033:{code}" separated by spaces, and the first installed one
// decides. If only the code of "1031:{code}" is installed, the result is its recorded language, or
// 1031 when none is recorded.
LANGID SetupApplication::LanguageOfInstalledProduct() {
    const RcString& list = settings_.General.ProductCode;
    if (list.IsEmpty()) return 0;
    for (const RcString& entry : SplitCString(list, L" ")) {
        const std::vector<RcString> parts = SplitCString(entry, L":");
        if (entry.IsEmpty() || parts.size() != 2) continue;
        RcString productCode = parts[1];
        productCode.Trim();
        // INSTALLSTATE_DEFAULT means installed for the current user; any other state passes on to
        // the next entry.
        if (MsiQueryProductStateW(productCode) != INSTALLSTATE_DEFAULT) continue;
        const LANGID recorded = GetInstalledProductLanguage(productCode, true);
        return recorded != 0 ? recorded : ParseLanguageNumber(parts[0]);
    }
    return 0;
}

// In quiet mode the job runs on this thread without a progress sink. Otherwise the preparing
// window shows its text and the message pump keeps it responsive.
void SetupApplication::RunJob(SetupJob& job, UINT textId) {
    if (quietUi_) {
        job.Execute(nullptr, nullptr);
        return;
    }
    preparingDialog_.ShowString(textId, job.CanSkip());
    RunWithMessagePump(job);
}

// A failed claim counts as no other instance: the setup would rather run than refuse because of a
// missing event.
bool SetupApplication::AnotherInstanceRuns() {
    if (!instanceWatcher_.Claim(extractor_.GetFileId())) {
        LogIfOn(WFormat(L"The single-instance event cannot be created (error %u).",
                        static_cast<unsigned>(GetLastError())).c_str());
        return false;
    }
    return instanceWatcher_.IsAnotherInstance();
}

void SetupApplication::CheckMaintenanceMode() {
    MaintenanceModeJob job(settings_.General, maintenanceMode_, installedProductCode_);
    RunJob(job, MaintenanceModeJob::kTextId);
}

// The job reports through the local variable, which is read after RunJob has returned.
bool SetupApplication::IntegrityHolds() {
    bool corrupted = false;
    Md5CheckJob job(extractor_, corrupted);
    RunJob(job, Md5CheckJob::kTextId);
    return !corrupted;
}

void SetupApplication::RemoveScheduledResume() {
    const RcString path = GetResumeSetupPath();
    // An empty path means that no resume was published, so there is nothing to remove.
    if (!path.IsEmpty()) RemoveScheduledRun(path);
}

void SetupApplication::DeleteExtractedFilesStep() {
    // Without UI nothing is shown any more: the language library is released
    // first so that its file can go with the rest.
    if (quietUi_) languages_.reset();
    CleanupJob job(extractor_);
    RunJob(job, CleanupJob::kTextId);
}
