// ExternalUiManager: the thread modes, the run of one installer object and
// the platform check.
#include "stubs/setup/ExternalUiManager.h"

#include <msi.h>
#include <msiquery.h>
#include <objbase.h>
#include <exception>

#include "platform/core/Exception.h"
#include "platform/core/ExceptionPresenter.h"
#include "platform/core/RcString.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/ThreadStart.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/MessagePump.h"
#include "stubs/setup/bootstrapper/PreparingDialog.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/InstallerMessages.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiAdminInstaller.h"
#include "stubs/setup/eventsystem/MsiAdvertiseInstaller.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "stubs/setup/eventsystem/MsiEventHandler.h"
#include "stubs/setup/eventsystem/MsiInstaller.h"
#include "stubs/setup/eventsystem/MsiRepairInstaller.h"
#include "stubs/setup/eventsystem/MsiUninstaller.h"
#include "stubs/setup/eventsystem/MsiWrappers.h"
#include "stubs/setup/eventsystem/PreparingJob.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"
#include "stubs/setup/nativeui/NativeUiBridge.h"

namespace {

const wchar_t kSourceFile[] = L"stubs/setup/ExternalUiManager";

constexpr int32_t kCallbackUnusable = static_cast<int32_t>(0xE0000003);
constexpr int32_t kPlatformMismatch = static_cast<int32_t>(0xE0000005);
constexpr int32_t kNoWorkerThread = 1603;
constexpr int32_t kWorkerFailed = 1603;
// A run that ends with this result has no native UI to wait for.
constexpr int32_t kResultWithoutUiWait = 50;
// Milliseconds of one round of the wait for the control-event runs.
constexpr DWORD kJoinRound = 100;

// The job of event 5064 travels in the event's 32-bit Value.
static_assert(sizeof(void*) == sizeof(int32_t), "a pointer must fit an event Value");

const EventId kManagerEvents[] = {EventIds::RunUiHost, EventIds::RequestUiHost, EventIds::ShowPreparingDialog,
                                  EventIds::TwStopINST, 0};

HANDLE CreateRunEvent(const wchar_t* suffix) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, MakeProcessName(suffix).c_str());
    // A name still open from an earlier run of this process keeps its state.
    if (event)
        ResetEvent(event);
    return event;
}

// Processor architecture of the machine (not of the WOW64 view).
WORD GetNativeArchitecture() {
    SYSTEM_INFO info = {};
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    using IsWow64ProcessProc = BOOL(WINAPI*)(HANDLE, PBOOL);
    using GetNativeSystemInfoProc = void(WINAPI*)(LPSYSTEM_INFO);
    // Through void*: FARPROC has no parameters, a direct cast warns.
    auto isWow64 = reinterpret_cast<IsWow64ProcessProc>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    auto getNative = reinterpret_cast<GetNativeSystemInfoProc>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetNativeSystemInfo")));
    BOOL wow64 = FALSE;
    if (isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64 && getNative)
        getNative(&info);
    else
        GetSystemInfo(&info);
    return info.wProcessorArchitecture;
}

}  // namespace

bool PackagePlatformFits(uint16_t nativeArchitecture, uint16_t packagePlatform) {
    switch (nativeArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return packagePlatform == 0;
    case PROCESSOR_ARCHITECTURE_IA64: return packagePlatform == 6;
    case PROCESSOR_ARCHITECTURE_AMD64: return packagePlatform == 9 || packagePlatform == 0;
    default: return false;
    }
}

int32_t ResultWithRestart(int32_t result, bool restartNeeded, bool restartStarted) {
    if (result == ERROR_SUCCESS && restartNeeded)
        return restartStarted ? ERROR_SUCCESS_REBOOT_INITIATED : ERROR_SUCCESS_REBOOT_REQUIRED;
    if (result == ERROR_SUCCESS_REBOOT_REQUIRED && restartStarted)
        return ERROR_SUCCESS_REBOOT_INITIATED;
    return result;
}

const EventId* ExternalUiManager::GetEventIds() const { return kManagerEvents; }

int32_t ExternalUiManager::RunWithUiThread() {
    twoThreadMode_ = true;
    uiHostStarted_ = false;
    prepareHandedOver_ = false;
    prepareEvent_.Reset(CreateRunEvent(L"_prepare_evt"));
    uiGoEvent_.Reset(CreateRunEvent(L"_uigo_evt"));
    uiDoneEvent_.Reset(CreateRunEvent(L"_uidone_evt"));

    installThread_.Reset(StartThread(&ExternalUiManager::InstallThreadProc, this));
    if (!installThread_) {
        twoThreadMode_ = false;
        return kNoWorkerThread;
    }

    HANDLE waits[] = {installThread_.Get(), uiGoEvent_.Get(), prepareEvent_.Get()};
    DWORD woken = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + 2) {
        RunPreparingJob(preparingJob_);
        SetEvent(downloadDoneEvent_.Get());
        woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
    if (woken == WAIT_OBJECT_0 + 1) {
        if (NativeUiBridge* bridge = bridge_.load())
            bridge->RunUi();
        SetEvent(uiDoneEvent_.Get());
    }

    DWORD exitCode = 0;
    GetExitCodeThread(installThread_.Get(), &exitCode);
    if (exitCode == STILL_ACTIVE) {
        if (WaitForSingleObject(installThread_.Get(), INFINITE) != WAIT_OBJECT_0) {
            twoThreadMode_ = false;
            return -1;
        }
        GetExitCodeThread(installThread_.Get(), &exitCode);
    }
    twoThreadMode_ = false;
    if (!errorCaption_.empty() && !IsQuietRun())
        ShowErrorBox(errorText_, errorCaption_, static_cast<UINT>(errorBoxFlags_));
    return static_cast<int32_t>(exitCode);
}

DWORD WINAPI ExternalUiManager::InstallThreadProc(void* argument) {
    auto* manager = static_cast<ExternalUiManager*>(argument);
    const bool comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    DWORD result = kWorkerFailed;
    // A thread routine is a boundary: nothing may leave it.
    try {
        result = static_cast<DWORD>(manager->RunAction());
    } catch (const Exception& e) {
        PresentException(e, nullptr);
    } catch (const std::exception& e) {
        PresentStdException(e, nullptr);
    } catch (DWORD error) {
        PresentException(WindowsException::FromWin32(kSourceFile, __LINE__, error), nullptr);
    } catch (HRESULT hr) {
        PresentException(WindowsException::FromHResult(kSourceFile, __LINE__, hr), nullptr);
    } catch (...) {
        PresentException(Exception(kSourceFile, __LINE__, L"Unknown exception"), nullptr);
    }
    if (comInitialized)
        CoUninitialize();
    return result;
}

void ExternalUiManager::RunPreparingJob(PreparingJob* job) {
    if (!job)
        return;
    PreparingDialog* dialog = settings_.preparingDialog;
    if (dialog)
        dialog->Show(RcString(job->GetText().c_str()), true, IDS_PREPARING_CANCEL);
    RunWithMessagePump(*job);
    if (dialog)
        dialog->CloseWindowSafely();
}

bool ExternalUiManager::OnEvent(const Event& event) {
    switch (event.Id) {
    case EventIds::RunUiHost:
        // Only the calling thread of the two-thread mode waits to host the UI.
        if (!twoThreadMode_)
            return false;
        uiHostStarted_ = true;
        SetEvent(uiGoEvent_.Get());
        return true;
    case EventIds::RequestUiHost:
        // In one-thread mode nobody hosts the UI: the bridge starts its own thread.
        return twoThreadMode_;
    case EventIds::ShowPreparingDialog: {
        auto* job = reinterpret_cast<PreparingJob*>(static_cast<intptr_t>(event.Value));
        // The calling thread takes the job only while it still waits for it;
        // otherwise (one-thread mode, a second job, the UI already hosted) the
        // job runs here, on the publishing thread.
        if (twoThreadMode_ && !uiHostStarted_ && !prepareHandedOver_) {
            prepareHandedOver_ = true;
            preparingJob_ = job;
            downloadDoneEvent_.Reset(CreateRunEvent(L"_donwload_done_evt"));
            SetEvent(prepareEvent_.Get());
            WaitForSingleObject(downloadDoneEvent_.Get(), INFINITE);
        } else {
            RunPreparingJob(job);
        }
        return true;
    }
    case EventIds::TwStopINST:
        // Sent before the session closes: the last moment its run mode can
        // tell of a scheduled restart.
        if (MsiBaseInstaller* installer = runInstaller_.load())
            installer->NoteSessionRestart();
        return false;
    default:
        return false;
    }
}

int32_t ExternalUiManager::RunAction() {
    SessionSettings* s = &settings_;
    std::wstring* folder = &s->extractionFolder;
    std::wstring noFolder;
    switch (s->action) {
    case InstallActionInstall: {
        MsiInstaller installer(s, folder, &channel_, s->preparingDialog, L"InstallUISequence");
        return RunInstallation(installer);
    }
    case InstallActionAdmin: {
        MsiAdminInstaller installer(s, &noFolder, &channel_, nullptr);
        return RunInstallation(installer);
    }
    case InstallActionAdvertise: {
        MsiAdvertiseInstaller installer(s, &noFolder);
        return RunInstallation(installer);
    }
    case InstallActionUninstall: {
        MsiUninstaller installer(s, &noFolder, &channel_, nullptr);
        return RunInstallation(installer);
    }
    case InstallActionRepair: {
        MsiRepairInstaller installer(s, &noFolder);
        return RunInstallation(installer);
    }
    default:
        return 0;
    }
}

int32_t ExternalUiManager::RunInstallation(MsiBaseInstaller& installer) {
    installer.SetBootstrapper(bootstrapper_);
    EventDispatcher dispatcher;
    dispatcher.LoadEventNames();
    Subscribe(&dispatcher);

    int32_t result = 0;
    {
        WiCallBackHandler callback(&dispatcher, &channel_);
        callback.Subscribe(&dispatcher);
        callback.SetUiQuery(bootstrapper_);

        ScopedHandle dialogStepEvent(OpenEventW(SYNCHRONIZE, FALSE, MakeProcessName(L"_mdl_evt").c_str()));
        if (!dialogStepEvent) {
            result = kCallbackUnusable;
        } else {
            const INSTALLUILEVEL previousLevel = MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            if (!callback.Register(GetMsiDllVersion())) {
                // The run goes on with the string handler alone.
                MSIHANDLE error = MsiGetLastErrorRecord();
                if (error)
                    MsiCloseHandle(error);
            }
            installer.SetCallback(&callback);
            callback.SetChainedCallback(installer.GetEmbeddedUi());
            callback.SetSessionSettings(&settings_);
            installer.SetDispatcher(&dispatcher);
            installer.Subscribe(&dispatcher);

            if (!installer.Initialize(false)) {
                if (!installer.GetErrorCaption().empty()) {
                    errorCaption_ = installer.GetErrorCaption();
                    errorText_ = installer.GetErrorText();
                    errorBoxFlags_ = installer.GetErrorBoxFlags();
                }
                result = installer.GetOpenResult() != 0 ? installer.GetOpenResult() : installer.GetExitCode();
                // The installer refuses a foreign platform already when it
                // opens the package; report it like the platform check does.
                if (installer.GetOpenResult() == ERROR_INSTALL_PLATFORM_UNSUPPORTED)
                    result = kPlatformMismatch;
            } else {
                const MSIHANDLE session = installer.GetSession();
                MsiDbSupportImpl db(session, MsiGetActiveDatabase(session));
                installer.SetDbSupport(&db);
                callback.SetDbSupport(&db);
                MsiEventHandler eventHandler(&db, &dispatcher);
                eventHandler.Subscribe(&dispatcher);
                NativeUiBridge bridge(&dispatcher, &db);
                bridge.Subscribe(&dispatcher);
                bridge_ = &bridge;
                // The callback's waits end with the UI's run too.
                callback.SetUiEndedEvent(bridge.GetRunEndedEvent());
                OnRunAssembled(dispatcher, db);

                if (!CheckPlatform(db)) {
                    result = kPlatformMismatch;
                } else {
                    runInstaller_ = &installer;
                    result = installer.Run();
                    runInstaller_ = nullptr;
                    if (installer.WasHandedToMsiexec()) {
                        SetEvent(uiDoneEvent_.Get());
                    } else {
                        // msiexec.exe reports a restart itself; a run of our
                        // own does as msiexec.exe would.
                        const bool needed = installer.IsRestartNeeded() || callback.IsRebootRequested();
                        result = ResultWithRestart(result, needed, installer.IsRestartStarted());
                        if (channel_.IsResultPending()) {
                            const int32_t sent = static_cast<int32_t>(channel_.GetFinalResult());
                            channel_.SetFinalResult(static_cast<uint32_t>(ResultWithRestart(sent, needed, false)));
                        }
                    }
                }
                // A run that ends without the installer's terminate message
                // leaves its UI running: end it as TwStopUI does, or the
                // UI-done wait below never ends and a UI thread of its own
                // outlives the dispatcher.
                bridge.StopUi();
                bridge_ = nullptr;
                // Waited for only when a UI thread was started: a run that
                // never showed a dialog has nobody to signal the end.
                if (result != kResultWithoutUiWait && installer.UsesNativeUi() && uiHostStarted_)
                    WaitForSingleObject(uiDoneEvent_.Get(), INFINITE);
                // The control-event runs use the dispatcher and db: they end first.
                EndControlEventRuns(callback);
                // Nothing waits any more; the bridge's handle closes below.
                callback.SetUiEndedEvent(nullptr);
                OnRunEnding(dispatcher);

                bridge.Unsubscribe(&dispatcher);
                bridge.CloseHandles();
                eventHandler.Unsubscribe(&dispatcher);
                callback.SetDbSupport(nullptr);
                installer.SetDbSupport(nullptr);
            }
            installer.Unsubscribe(&dispatcher);
            callback.Unsubscribe(&dispatcher);
            installer.SetCallback(nullptr);
            MsiSetInternalUI(previousLevel, nullptr);
        }
    }
    Unsubscribe(&dispatcher);
    return result;
}

void ExternalUiManager::EndControlEventRuns(WiCallBackHandler& callback) {
    // Released again on every round: a run that was let go may reach the
    // next wait of the callback before it ends.
    do {
        callback.ReleaseWaits();
    } while (!EventPublisher::JoinRunningThreads(kJoinRound));
}

bool ExternalUiManager::CheckPlatform(MsiDbSupport& db) {
    if (PackagePlatformFits(GetNativeArchitecture(), db.GetPackagePlatform()))
        return true;
    if (IsQuietRun())
        return false;
    std::wstring text = db.GetErrorText(4168);
    if (text.empty())
        text = FormatErrorText(ERROR_INSTALL_PLATFORM_UNSUPPORTED);
    if (!text.empty()) {
        ShowErrorBox(text, std::wstring(), MB_ICONERROR);
    } else {
        ShowErrorBox(LoadResString(IDS_PLATFORM_NOT_SUPPORTED), LoadResString(IDS_PRODUCT_NAME), MB_ICONERROR);
    }
    return false;
}
