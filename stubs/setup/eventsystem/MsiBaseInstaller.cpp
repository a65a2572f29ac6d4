/*
 * Prepares settings, logging and the installer session that a run works on, and turns a failed
 * open into a result code and error texts. The constructor folds the command line switches into
 * settings_; Initialize then opens the product or package, checks it and derives the UI and
 * dual-purpose flags. Whether a client process id is set decides which of the two cooperating
 * processes this is, and several steps run in only one of them. session_ is owned here and
 * openResult_ carries the outcome, so the methods that query session_ need a successful Initialize
 * first.
 */
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"

#include <msiquery.h>

#include "platform/core/PathUtil.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/TempFolder.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/bootstrapper/MultipleInstances.h"
#include "stubs/setup/bootstrapper/PackageQueries.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "stubs/setup/eventsystem/UiPipeChannel.h"

namespace {

// The message set msiexec names "*" (i, w, e, a, r, u, c, m, o, p).
constexpr DWORD kAllLogMessages = 0xF9F;
constexpr UINT kUntrustedPackageText = 268;
constexpr int kUntrustedPackageError = 4189;
constexpr int32_t kErrorBoxFlags = MB_ICONERROR;
const wchar_t kDefaultCaption[] = L"Tarnwick";

void EnableInstallerLog(uint32_t logModes, const std::wstring& logFile) {
    DWORD mode = kAllLogMessages;
    if (logModes & LogModeVerbose)
        mode |= INSTALLLOGMODE_VERBOSE;
    if (logModes & LogModeExtraDebug)
        mode |= 0x2000;  // INSTALLLOGMODE_EXTRADEBUG
    DWORD attributes = 0;
    if (logModes & LogModeAppend)
        attributes |= INSTALLLOGATTRIBUTES_APPEND;
    if (logModes & LogModeFlushEachLine)
        attributes |= INSTALLLOGATTRIBUTES_FLUSHEACHLINE;
    // A log that cannot be opened is not worth failing the run for.
    MsiEnableLogW(mode, logFile.c_str(), attributes);
}

}  // namespace

MsiBaseInstaller::MsiBaseInstaller(SessionSettings* settings, std::wstring* extractionFolder,
                                   UiPipeChannel* channel, PreparingDialog* preparingDialog)
    : settings_(settings), channel_(channel), extractionFolder_(extractionFolder),
      preparingDialog_(preparingDialog) {
    // settings is dereferenced at once and must not be null. Logging is switched on before
    // anything else so that later installer calls are covered.
    if (settings_->logModes != 0) {
        // The process started with a client process id appends, since a fresh log would wipe what
        // the other process has already written to the same file.
        if (settings_->HasClientProcessId())
            settings_->logModes |= LogModeAppend;
        EnableLog();
    }
    // passive wins over quiet when both are set.
    if (settings_->passive) {
        settings_->uiLevel = INSTALLUILEVEL_BASIC;
        settings_->SetProperty(L"REBOOTPROMPT", L"S");
    } else if (settings_->quiet) {
        settings_->uiLevel = INSTALLUILEVEL_NONE;
    }
    // The first matching switch wins, in the order noRestart, forceRestart, promptRestart. The
    // last one runs after the passive branch, so its empty REBOOTPROMPT is set later than the "S"
    // above.
    if (settings_->noRestart)
        settings_->SetProperty(L"REBOOT", L"ReallySuppress");
    else if (settings_->forceRestart)
        settings_->SetProperty(L"REBOOT", L"Force");
    else if (settings_->promptRestart)
        settings_->SetProperty(L"REBOOTPROMPT", L"");
}

MsiBaseInstaller::~MsiBaseInstaller() { CloseSession(); }

void MsiBaseInstaller::EnableLog() { EnableInstallerLog(settings_->logModes, settings_->logFile); }

void MsiBaseInstaller::CloseSession() {
    // Zeroing the handle makes repeated calls harmless; Initialize, OpenPackage and the destructor
    // all rely on that.
    if (session_) {
        MsiCloseHandle(session_);
        session_ = 0;
    }
}

bool MsiBaseInstaller::Initialize(bool terminating) {
    // A false return is not always an error: after a hand-over this call has not touched
    // openResult_.
    if (HandOverToMsiexec(terminating, false))
        return false;
    // Both processes open a copy that already carries the transforms: Wine's
    // msi.dll keeps the product code it read at the open, so a transform
    // applied to the open session (an instance's new code) would install
    // under the old one.
    if (!settings_->HasClientProcessId() || settings_->productCode.empty())
        PrepareTransforms();

    // A known product code opens the installed product. Otherwise the package is opened directly,
    // except for a URL in the UI process with a preparing dialog, which goes through
    // OpenUrlPackage. The old session is closed first because the open call overwrites session_.
    if (!settings_->productCode.empty()) {
        CloseSession();
        openResult_ = static_cast<int32_t>(MsiOpenProductW(settings_->productCode.c_str(), &session_));
    } else if (settings_->HasClientProcessId() || !preparingDialog_ || !IsUrl(settings_->packagePath)) {
        OpenPackage();
    } else if (!OpenUrlPackage()) {
        return false;
    }
    // Once per run: a re-open after a bootstrapper step reads the same rows.
    if (openResult_ == 0 && session_) {
        const std::wstring instances = GetInstancePropsText(session_);
        if (!instances.empty() && settings_->setupProductCodes.find(instances) == std::wstring::npos)
            settings_->setupProductCodes += instances;
    }

    // A session that did not open keeps its own result.
    if (settings_->HasClientProcessId() && openResult_ == 0 && session_ && !IsPackageTrusted()) {
        // The message needs the session, so it is sent before the failure branch below closes it.
        // Setting openResult_ afterwards is what leads into that branch.
        ProcessMessageRecord(session_, kUntrustedPackageError, INSTALLMESSAGE_FATALEXIT, {});
        if (channel_) {
            channel_->Open(false, settings_->GetProperty(L"CLIENTPROCESSID"));
            channel_->SetFinalResult(static_cast<uint32_t>(kPackageNotTrusted));
        }
        openResult_ = kPackageNotTrusted;
    }

    if (openResult_ != 0) {
        CloseSession();
        // An unattended run must never block on a box: no texts, no box.
        if ((settings_->uiLevel & INSTALLUILEVEL_NONE) == 0) {
            // The session is closed by now, so the product name is read from the package file
            // itself.
            errorCaption_ = GetPackageProperty(settings_->packagePath, L"ProductName");
            if (errorCaption_.empty())
                errorCaption_ = kDefaultCaption;
            errorText_ = FormatInstallErrorText(openResult_);
            errorBoxFlags_ = kErrorBoxFlags;
        }
        return false;
    }
    if (!session_) {
        // MsiOpenProductW/MsiOpenPackageW answered 0 without a handle.
        openResult_ = ERROR_INSTALL_FAILURE;
        return false;
    }
    if (!IsPropertyEmpty(L"LIMITUI")) {
        settings_->uiLevel = INSTALLUILEVEL_BASIC;
        // With setup product codes in the UI process the reduced UI is recorded in the settings;
        // in the other cases TW_LSTMSI is removed from the session, as setting a property to an
        // empty string does.
        if (!settings_->setupProductCodes.empty() && !settings_->HasClientProcessId())
            settings_->setupReducedUi = true;
        else
            MsiSetPropertyW(session_, L"TW_LSTMSI", L"");
    }

    if (!settings_->HasClientProcessId() && !IsPropertyEmpty(L"TW_QM_APPLICATION_ID"))
        embeddedUi_.Load(session_);

    // A value of 2 in the settings decides at once; otherwise the package's own Property table is
    // asked, not the session, whose value may have changed.
    if (settings_->GetProperty(L"ALLUSERS") == L"2") {
        dualMode_ = true;
    } else {
        // A package that cannot be opened here is simply not dual-purpose.
        dualMode_ = GetPackageProperty(settings_->packagePath, L"ALLUSERS") == L"2";
    }
    return true;
}

bool MsiBaseInstaller::UsesNativeUi() {
    // INSTALLUILEVEL_NONE is 2 and INSTALLUILEVEL_BASIC is 3, so the bit test excludes both, while
    // reduced (4) and full (5) pass. A package with LIMITUI, set to basic in Initialize, therefore
    // gets no native UI.
    return !settings_->setupReducedUi && (settings_->uiLevel & INSTALLUILEVEL_NONE) == 0;
}

// The return value reports only a failed download. The outcome of the open itself is left in
// openResult_, which is what Initialize looks at.
int32_t MsiBaseInstaller::OpenPackage() {
    if (IsUrl(settings_->packagePath) && !CopyPackageToTemp() && openResult_ != 0)
        return openResult_;
    // Done before the open so that the log also covers the opening of the package.
    ApplyPackageLogging();
    CloseSession();
    openResult_ = static_cast<int32_t>(MsiOpenPackageW(settings_->packagePath.c_str(), &session_));
    // A package that is not there cannot be opened: 1619, as Windows answers
    // (Wine's msi.dll gives the file-system error instead).
    if (openResult_ == ERROR_FILE_NOT_FOUND || openResult_ == ERROR_PATH_NOT_FOUND)
        openResult_ = ERROR_INSTALL_PACKAGE_OPEN_FAILED;
    return 0;
}

void MsiBaseInstaller::ApplyPackageLogging() {
    // Modes that are already set win over the package's MsiLogging property. This also makes a
    // second call do nothing once the package's modes have been taken over.
    if (settings_->logModes != 0)
        return;
    uint32_t modes = 0;
    ParseLogModes(GetPackageProperty(settings_->packagePath, L"MsiLogging"), modes);
    if (modes == 0)
        return;
    settings_->logModes = modes;
    std::wstring logFile = settings_->GetProperty(L"TW_LOGFILELOCATION");
    // A location already in the settings is reused; only without one is a temporary file made and
    // its path stored for later readers.
    if (logFile.empty()) {
        logFile = PathUtil::ToLongPathForm(MakeTempFilePath(L"MSI", L"LOG"));
        settings_->SetProperty(L"TW_LOGFILELOCATION", logFile);
    }
    settings_->SetProperty(L"MsiLogFileLocation", logFile);
    settings_->logFile = logFile;
    if (settings_->HasClientProcessId())
        settings_->logModes |= LogModeAppend;
    EnableLog();
}

UINT MsiBaseInstaller::DoAction(MSIHANDLE session, const std::wstring& action) {
    UINT prereqResult = 0;
    // A prerequisite action is handled outside the installer, and its result replaces that of
    // MsiDoActionW.
    if (TryPrereqAction(action, session, prereqResult))
        return prereqResult;
    try {
        // Only an exception leads to the second try; an error code is returned as it is. The
        // second call stands outside the try block, so an exception from it reaches the caller.
        return MsiDoActionW(session, action.c_str());
    } catch (...) {
        // Whatever went wrong inside the session is dropped; one more try.
    }
    GetInstallerUiSeams().sleep(1000);
    return MsiDoActionW(session, action.c_str());
}

void MsiBaseInstaller::GetBootstrapperLangIds(std::vector<LANGID>& langIds) {
    std::wstring list = GetInstallerProperty(session_, L"TW_BOOTSTRAPPERLANGS");
    size_t start = 0;
    // The <= lets the last entry be handled even when it is empty. "1033;1031;" yields 1033 and
    // 1031, then an empty piece at start = 10 that converts to 0 and is dropped, and start = 11
    // ends the loop. Ids are appended, so what langIds already holds stays.
    while (start <= list.size()) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos)
            end = list.size();
        LANGID id = static_cast<LANGID>(wcstoul(list.substr(start, end - start).c_str(), nullptr, 10));
        if (id != 0)
            langIds.push_back(id);
        start = end + 1;
    }
}

bool MsiBaseInstaller::IsPropertyEmpty(const std::wstring& name) {
    // The session itself: the database adapter may still belong to a
    // session that was closed and reopened.
    return GetInstallerProperty(session_, name).empty();
}

bool MsiBaseInstaller::IsFirstTimeInstall() {
    // A property that cannot be read counts as empty, so without a session the first test already
    // gives false.
    return !IsPropertyEmpty(L"TW_INSTALL") && IsPropertyEmpty(L"OLDPRODUCTS");
}

bool MsiBaseInstaller::HasChainedPackages() {
    MsiTableReader reader(session_);
    return reader.Query(L"TW_ChainedPackage", nullptr, nullptr, nullptr);
}

void MsiBaseInstaller::ResetForwardedProperties() {
    // These three are cleared together so that a later round of forwarding starts without
    // leftovers.
    setupProperties_.clear();
    executeProperties_.clear();
    forwarder_.Reset();
}

std::wstring GetPackageProperty(const std::wstring& packagePath, const std::wstring& name) {
    MSIHANDLE handle = 0;
    if (MsiOpenDatabaseW(packagePath.c_str(), MSIDBOPEN_READONLY, &handle) != ERROR_SUCCESS)
        return std::wstring();
    ScopedMsiHandle database(handle);
    // "Property" is both the key column and the table name; the value comes from the "Value"
    // column. This is the value stored in the file, without transforms or command line settings.
    return GetTableValue(database.Get(), L"Property", L"Property", L"Value", name);
}

std::wstring FormatInstallErrorText(int32_t code) {
    // This code has its own resource text; if that is empty, the system message lookup below is
    // tried.
    if (code == kPackageNotTrusted) {
        std::wstring text = LoadResString(kUntrustedPackageText);
        if (!text.empty())
            return text;
    }
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer in buffer, hence the cast, and the memory
    // must go back through LocalFree. IGNORE_INSERTS is needed because no arguments are passed for
    // placeholders. A code the system does not know gives length 0 and an empty text.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length && buffer)
        text.assign(buffer, length);
    if (buffer)
        LocalFree(buffer);
    return text;
}
