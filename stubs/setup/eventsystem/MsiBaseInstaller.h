#pragma once
// The installer session this process opens itself (MsiOpenPackageW or
// MsiOpenProductW), with the installer's own UI off and the run's external UI
// callback registered by the caller. Base of the installer classes of a run:
// built on the installer thread, Initialize once, Run once, destroyed at the
// end of the run. No lock: everything runs on the installer thread.
//
// The hand-over to msiexec.exe (HandOverToMsiexec, RunMsiexec, CanUseFastOem)
// is defined in MsiBaseInstallerMsiexec.cpp, the execute phase in a second
// process (ExecuteAction and its helpers) in MsiBaseInstallerExecute.cpp.
#include <windows.h>
#include <msi.h>
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "stubs/setup/eventsystem/EmbeddedUiLibrary.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/eventsystem/PropertyForwarder.h"

class EventDispatcher;
class IBootstrapper;
class MsiDbSupport;
class PackageDownloader;
class PreparingDialog;
class UiPipeChannel;
class WiCallBackHandler;
struct SessionSettings;

// One remembered row of a user-interface sequence.
struct SequenceRow {
    std::wstring action;
    std::wstring condition;
    std::wstring sequence;
};

// Result of this system: the preparing window was cancelled during a download.
constexpr int32_t kOpenCancelled = static_cast<int32_t>(0xE0000008);
// Result of this system: the execute process does not trust the package.
constexpr int32_t kPackageNotTrusted = 12;

class MsiBaseInstaller : public EventSubscriber {
public:
    // settings must outlive the object; the other pointers may be null and
    // are not owned. Enables the command line's log (MsiEnableLogW), sets
    // uiLevel for "/passive" (3, REBOOTPROMPT=S) or "/quiet" (2) and REBOOT /
    // REBOOTPROMPT for the first restart option given.
    MsiBaseInstaller(SessionSettings* settings, std::wstring* extractionFolder, UiPipeChannel* channel,
                     PreparingDialog* preparingDialog);
    // Closes the session when one is open; the analytics library shuts down.
    ~MsiBaseInstaller() override;
    MsiBaseInstaller(const MsiBaseInstaller&) = delete;
    MsiBaseInstaller& operator=(const MsiBaseInstaller&) = delete;

    // EventSubscriber: takes no events.
    bool OnEvent(const Event& event) override { return false; }
    void Unsubscribe(EventDispatcher* dispatcher) override {}
    void Subscribe(EventDispatcher* dispatcher) override {}
    std::wstring GetName() const override { return L"MsiBaseInstaller"; }

    // Runs the installation; a Windows Installer result code.
    virtual int32_t Run() = 0;
    // True: the session is open and the run may go on. False: the run ends
    // (handed to msiexec.exe, failed or cancelled); GetOpenResult and
    // GetExitCode then give the result, and GetErrorCaption is non-empty when
    // an error box is due (never for a UI level with the quiet bit 0x2).
    virtual bool Initialize(bool terminating);
    // Full or reduced UI (no 0x2 bit) and the setup does not reduce it.
    virtual bool UsesNativeUi();
    virtual bool WasHandedToMsiexec() { return handedToMsiexec_; }
    // Appends the properties the execute process must receive to the
    // forwarder's list; nothing here.
    virtual void CollectForwardedProperties() {}
    // The top-level action of the execute phase: "INSTALL" here.
    virtual std::wstring GetModeAction() { return L"INSTALL"; }
    // The FASTOEM pass's extra arguments: " ARPSIZE=<kB> TwProductCode[64]=
    // <ProductCode> FASTOEM=1 /qn".
    virtual void AppendExecuteArguments(std::wstring& commandLine);
    virtual void InstallUninstallerCopy() {}

    // Opens packagePath of the settings into the session (closing an open
    // one); the installer's result goes to GetOpenResult. Returns 0.
    int32_t OpenPackage();
    // The package's MsiLogging request, used only when the command line asked
    // for no log letters. Failures are ignored.
    void ApplyPackageLogging();
    // MsiDoActionW(session, action). When anything is thrown inside, it is
    // dropped and the action is run once more one second later.
    UINT DoAction(MSIHANDLE session, const std::wstring& action);
    // The non-zero decimal numbers of TW_BOOTSTRAPPERLANGS (';'-separated).
    void GetBootstrapperLangIds(std::vector<LANGID>& langIds);
    bool IsPropertyEmpty(const std::wstring& name);
    // TW_INSTALL non-empty and OLDPRODUCTS empty.
    bool IsFirstTimeInstall();
    // The TW_ChainedPackage table has a row.
    bool HasChainedPackages();
    void ResetForwardedProperties();

    // True when the run has been (or is now) handed to msiexec.exe.
    bool HandOverToMsiexec(bool terminating, bool force);
    // Runs msiexec.exe with the run's arguments and the changed properties;
    // its exit code (or the start error) goes to GetExitCode. Wine: while this
    // process holds a session opened by MsiOpenProductW, msiexec.exe cannot
    // remove or repair that product (it answers 1627), so the session must be
    // released (CloseSession) once the changed properties are read.
    void RunMsiexec();
    // Whether a first-time per-machine install may run as one FASTOEM pass.
    bool CanUseFastOem();

    // The execute phase of the run: a second instance of this program runs
    // the installation, elevated when NeedsElevation, and reports every
    // installer message over a pipe that this thread serves. Returns its
    // result; 1603 when it ended without sending one or could not be served,
    // the start error when it could not be started, 1602 when elevation was
    // refused and the user cancelled (or may not go back), 0 when the user
    // goes back to a dialog after a refused elevation.
    int32_t ExecuteAction();
    // The execute process's arguments in the child's command-line form.
    std::vector<std::wstring> BuildExecuteCommandLine();
    // Fills executeProperties (CLIENTPROCESSID, ACTION, the feature lists ...);
    // names already there keep their values.
    void AddFeatureArguments();
    // executeProperties, the fixed names first in their fixed order.
    std::vector<std::pair<std::wstring, std::wstring>> GetExecutePropertiesInOrder() const;
    // Whether the execute process needs administrator rights; also kept in
    // elevationNeeded.
    bool NeedsElevation();
    // Serves the execute process's messages through the callback until the
    // process ends its conversation; its final result, or 1603 when it sent
    // none (receivedResult false).
    int32_t ServeUiPipe(UiPipeChannel& channel, bool* receivedResult = nullptr);
    // Publishes ReportChainedPackages with the thread id (0: none).
    void PublishChainerThread(DWORD threadId);
    PropertyForwarder& GetForwarder() { return forwarder_; }
    // The run leaves a restart to be done: its execute phase ended with 3010
    // or 1641, or this process's session scheduled one (NoteSessionRestart).
    bool IsRestartNeeded() const { return restartNeeded_; }
    // This process has started the restart.
    bool IsRestartStarted() const { return restartStarted_; }
    // While the session is still open: whether its execute sequence asked
    // for a restart (ScheduleReboot, ForceReboot). No session: nothing.
    void NoteSessionRestart();
    // The execute process may serve the package: its product code (when set)
    // is one of the setup's, and the executable is unsigned, or the package
    // is signed with the executable's own certificate (whole certificates
    // compared, signatures that verified only), or it lies in the Windows
    // folder before Windows 7, or its serial text equals msiCertData. A
    // copied local package is judged by the given file.
    bool IsPackageTrusted();

    // Package preparation (MsiBaseInstallerPrepare.cpp).
    // Makes packagePath a "TWE" temporary copy of the package (downloaded
    // when it is a URL; the download result goes to openResult) that is
    // deleted after the process; OriginalDatabase (execute process) and an
    // empty SourceDir point back to the given package. True when the copy
    // exists; false leaves packagePath as it was.
    bool CopyPackageToTemp();
    // Applies the TRANSFORMS list to the copy before the session is opened,
    // with a "Preparing..." window for a URL or a package over 50 MiB (no
    // window in the execute process).
    void PrepareTransforms();
    // To the copy (made first); the UI process suppresses every transform
    // error condition, the execute process none.
    // A failing step drops the installer's error record; nothing is thrown.
    void ApplyTransform(const std::wstring& transform);
    // True when action is TW_InstallPrerequisite and the package's
    // "Prereq.dll" loads and exports InstallPrereq: result is its answer for
    // the session. False runs the action as usual. No file is left.
    bool TryPrereqAction(const std::wstring& action, MSIHANDLE session, UINT& result);
    // For URL packages; not owned, may be null (the package cannot be
    // downloaded then).
    void SetPackageDownloader(PackageDownloader* downloader) { packageDownloader_ = downloader; }

    // Members given by the run before Initialize (not owned).
    void SetBootstrapper(IBootstrapper* bootstrapper) { bootstrapper_ = bootstrapper; }
    void SetCallback(WiCallBackHandler* callback) { callback_ = callback; }
    void SetDispatcher(EventDispatcher* dispatcher) { dispatcher_ = dispatcher; }
    // Given by the run after Initialize.
    void SetDbSupport(MsiDbSupport* dbSupport) { dbSupport_ = dbSupport; }

    MSIHANDLE GetSession() const { return session_; }
    int32_t GetOpenResult() const { return openResult_; }
    int32_t GetExitCode() const { return exitCode_; }
    const std::wstring& GetErrorCaption() const { return errorCaption_; }
    const std::wstring& GetErrorText() const { return errorText_; }
    int32_t GetErrorBoxFlags() const { return errorBoxFlags_; }
    bool IsDualMode() const { return dualMode_; }
    EmbeddedUiLibrary* GetEmbeddedUi() { return &embeddedUi_; }
    SessionSettings* GetSettings() const { return settings_; }

protected:
    int32_t LaunchFastOem(const std::vector<std::wstring>& list);
    int32_t LaunchWithPipe(const std::vector<std::wstring>& list, const std::vector<std::wstring>& heldBack);
    int32_t OnElevationRefused();
    // An execute phase that ended with a restart code succeeded: the code is
    // remembered (and the callback learns of the restart need, as from the
    // installer's own message 1702) and 0 goes on to the sequence.
    int32_t TakeRestartResult(int32_t result);
    bool DecideElevation();
    bool PublishToDispatcher(const Event& event);
    // Initialize's opening of a URL package in the UI process with a
    // preparing window; false when the window's button cancelled it.
    bool OpenUrlPackage();
    void CloseSession();
    void EnableLog();

    MSIHANDLE session_ = 0;
    int32_t openResult_ = 0;
    int32_t exitCode_ = 0;
    SessionSettings* settings_;
    MsiDbSupport* dbSupport_ = nullptr;
    EventDispatcher* dispatcher_ = nullptr;
    WiCallBackHandler* callback_ = nullptr;
    IBootstrapper* bootstrapper_ = nullptr;
    std::unordered_map<std::wstring, std::wstring> setupProperties_;
    std::unordered_map<std::wstring, std::wstring> executeProperties_;
    PropertyForwarder forwarder_;
    int32_t finalDialogSuppression_ = 0;
    UiPipeChannel* channel_;
    std::wstring* extractionFolder_;
    PreparingDialog* preparingDialog_;
    std::vector<SequenceRow> sequenceRows_;
    std::wstring currentDialog_;
    bool handedToMsiexec_ = false;
    bool dualMode_ = false;
    int32_t rowNesting_ = 0;
    EmbeddedUiLibrary embeddedUi_;
    bool elevationNeeded_ = false;
    std::wstring errorCaption_;
    std::wstring errorText_;
    int32_t errorBoxFlags_ = 0;
    PackageDownloader* packageDownloader_ = nullptr;
    // Also noted by TwStopINST, which a control event may publish elsewhere.
    std::atomic<bool> restartNeeded_{false};
    bool restartStarted_ = false;
};

// True when text begins with "http://", "https://" or "ftp://" (any case).
bool IsUrl(const std::wstring& text);

// The Value of the package's Property row with that name; empty when the
// package cannot be opened or has no such row.
std::wstring GetPackageProperty(const std::wstring& packagePath, const std::wstring& name);
// 12: the resource text of the untrusted package; any other code (or an empty
// resource): the system message of the code in the user's default language.
std::wstring FormatInstallErrorText(int32_t code);
