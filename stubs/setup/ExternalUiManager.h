#pragma once
// The msiexec-style driver: parses an msiexec command line into
// SessionSettings and runs the installation with the program's own UI, on
// the calling thread ("/uithread", or the execute phase of a UI process) or
// on a worker while the calling thread waits to host the preparing window
// and the native UI. The hand-over between the two threads goes through
// manual-reset events named by the process id ("<pid>_uigo_evt",
// "<pid>_prepare_evt", "<pid>_donwload_done_evt", "<pid>_uidone_evt").
#include "platform/core/Holders.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/eventsystem/UiPipeChannel.h"
#include <atomic>
#include <deque>
#include <string>

class EventDispatcher;
class IBootstrapper;
class MsiBaseInstaller;
class MsiDbSupport;
class NativeUiBridge;
class PreparingDialog;
class PreparingJob;
class WiCallBackHandler;

// Whether a package built for packagePlatform (0 x86, 6 Itanium, 9 x64) runs
// on a machine of nativeArchitecture (PROCESSOR_ARCHITECTURE_*): x86 on x86,
// Itanium on Itanium, x64 or x86 on x64; nothing else.
bool PackagePlatformFits(uint16_t nativeArchitecture, uint16_t packagePlatform);

// The result of a run that ended with result: a success (0) that leaves a
// restart to be done becomes 3010 (ERROR_SUCCESS_REBOOT_REQUIRED), or 1641
// (ERROR_SUCCESS_REBOOT_INITIATED) when the restart was started, as 3010 does
// then; every other result stays.
int32_t ResultWithRestart(int32_t result, bool restartNeeded, bool restartStarted);

class ExternalUiManager : public EventSubscriber {
public:
    // Builds the settings over the argument list (not owned; it outlives the manager).
    explicit ExternalUiManager(std::deque<std::wstring>& arguments);
    ~ExternalUiManager() override;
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
    // Takes the setup's preparing window and the argument list for the run
    // and resets the switches and flags of the settings (uiLevel back to 5);
    // texts and properties stay.
    void Init(PreparingDialog* preparingDialog, std::deque<std::wstring>& arguments);
    // Parses again and runs the installation. A bad command line is shown in
    // an error box (also in quiet runs) and returned; otherwise the result of
    // the run (one-thread mode for "/uithread" or an execute process, else
    // two-thread mode).
    int32_t Execute();
    // Installs in-process with an msiexec command line built by the setup.
    // 0xE0000001 when the text cannot be split (box unless the run is quiet).
    virtual int32_t Run(const std::wstring& commandLine, PreparingDialog* preparingDialog);

    // The execute process's hand-over: with CLIENTPROCESSID the channel to
    // that UI process is opened (its server must be that process); with
    // TW_MORE_CMD_LINE too, the held-back arguments are fetched ("more data")
    // and parsed after the others. 0; 0xE0000001 (shown in a box unless
    // quiet) for a bad command line or arguments that cannot be fetched;
    // 1603 when the pipe's server is another process.
    int32_t AppendMoreCommandLine();
    // Appends the arguments of text (msiexec quoting) to the argument list and
    // parses the whole list again. 0, or 0xE0000001 (shown in a box) for a bad
    // command line.
    int32_t AppendArguments(const std::wstring& text);
    // Two-thread mode: runs RunAction on a worker; this thread shows the
    // preparing window at most once and hosts the native UI at most once when
    // the worker asks, then waits for the worker. Returns its exit code, -1
    // when waiting fails, 1603 when no worker thread can be started.
    int32_t RunWithUiThread();
    // Thread routine of the two-thread mode (argument: the manager). Returns
    // RunAction's result; 1603 after a caught exception, which is presented.
    static DWORD WINAPI InstallThreadProc(void* manager);
    // Builds the installer object of the settings' action and runs it with
    // RunInstallation; 0 for an unknown action.
    virtual int32_t RunAction();
    // Assembles one run around installer and runs it: a Windows Installer
    // result, 0xE0000003 when the external UI handler is not usable, or
    // 0xE0000005 when the package does not fit the processor.
    int32_t RunInstallation(MsiBaseInstaller& installer);
    // True when the package's platform fits the processor; otherwise shows
    // the platform message (unless the run is quiet) and returns false.
    bool CheckPlatform(MsiDbSupport& db);

    // 0xE0000001-0xE0000003: the program's string resources (10130-10132);
    // any other code: the system's text of the code.
    static std::wstring FormatErrorText(uint32_t code);

    // 5049: signals the UI host (two-thread mode); 5050: answers whether a UI
    // host thread exists (two-thread mode only); 5064: runs the job of the
    // event's Value while the preparing window shows, and returns when it has
    // ended; TwStopINST: the running installer notes whether its session
    // scheduled a restart (false: the event is left to the others). Other
    // ids: false.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"ExternalUiManager"; }

    void SetBootstrapper(IBootstrapper* bootstrapper) { bootstrapper_ = bootstrapper; }
    IBootstrapper* GetBootstrapper() const { return bootstrapper_; }
    SessionSettings& Settings() { return settings_; }
    const SessionSettings& Settings() const { return settings_; }
    // The error box left by a failed installer start (empty caption: none).
    const std::wstring& GetErrorCaption() const { return errorCaption_; }
    const std::wstring& GetErrorText() const { return errorText_; }
    int32_t GetErrorBoxFlags() const { return errorBoxFlags_; }

protected:
    const EventId* GetEventIds() const override;
    // Whether the run shows no boxes: "/quiet" or the no-UI level.
    bool IsQuietRun() const;
    // RunInstallation calls these on its own thread: OnRunAssembled once the
    // session is open and the run's handlers are subscribed, before the
    // installer runs; OnRunEnding after the installer and the user interface
    // have ended and every control-event run has been joined, before the
    // handlers are unsubscribed and the adapter is freed. A derived manager
    // attaches its own subscribers there and detaches them again. The
    // defaults do nothing.
    virtual void OnRunAssembled(EventDispatcher& dispatcher, MsiDbSupport& db) {}
    virtual void OnRunEnding(EventDispatcher& dispatcher) {}
    // The run's native UI bridge from before OnRunAssembled until the
    // installer has run; null otherwise.
    NativeUiBridge* GetNativeUiBridge() const { return bridge_.load(); }

private:
    void RunPreparingJob(PreparingJob* job);
    // Releases the callback's waits and joins every control-event run, in
    // rounds, until none is left.
    void EndControlEventRuns(WiCallBackHandler& callback);
    void ShowErrorBox(const std::wstring& text, const std::wstring& caption, UINT flags) const;

    SessionSettings settings_;
    IBootstrapper* bootstrapper_ = nullptr;
    // The pipe to the UI process of an execute process; its final result is
    // sent when the run ends (Execute) or at the latest by the destructor.
    UiPipeChannel channel_;
    ScopedHandle installThread_;
    ScopedHandle uiGoEvent_;
    ScopedHandle prepareEvent_;
    ScopedHandle downloadDoneEvent_;
    ScopedHandle uiDoneEvent_;
    std::atomic<NativeUiBridge*> bridge_{nullptr};
    // The installer of the run while it runs; null otherwise.
    std::atomic<MsiBaseInstaller*> runInstaller_{nullptr};
    std::wstring errorCaption_;
    std::wstring errorText_;
    int32_t errorBoxFlags_ = 0;
    PreparingJob* preparingJob_ = nullptr;
    // The argument list of Run.
    std::deque<std::wstring> runArguments_;
    // Written by the installer thread before the event that makes the
    // calling thread read them.
    std::atomic<bool> twoThreadMode_{false};
    std::atomic<bool> uiHostStarted_{false};
    std::atomic<bool> prepareHandedOver_{false};
};
