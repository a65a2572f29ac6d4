/*
 * Starts the process on the calling thread: the hardening and exception hooks come first, then a
 * guarded body parses the command line and chooses between two modes. The setup application is
 * built in both modes; in the external-UI mode the manager's run normally gives the exit code,
 * otherwise the setup's own does. The body reports its mode through a reference, so an exception
 * still ends in the failure code of that mode.
 */
#include "stubs/setup/ProgramEntry.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionHandling.h"
#include "platform/core/ExceptionPresenter.h"
#include "platform/core/RcString.h"
#include "platform/core/SilentCrashReportHook.h"
#include "platform/core/SystemLibrary.h"
#include "stubs/setup/DllHardening.h"
#include "stubs/setup/ExternalUiManager.h"
#include "stubs/setup/StoredCommandLine.h"
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include <commctrl.h>
#include <objbase.h>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace {

// Released last: COM (only when this call initialised it) and the rich-edit library.
class StartupHolder {
public:
    StartupHolder() = default;
    ~StartupHolder() {
        // Null when the library did not load or the body threw before loading it.
        if (richEdit_)
            FreeLibrary(richEdit_);
        if (comInitialized_)
            CoUninitialize();
    }
    StartupHolder(const StartupHolder&) = delete;
    StartupHolder& operator=(const StartupHolder&) = delete;

    void SetComInitialized(bool value) { comInitialized_ = value; }
    void SetRichEdit(HMODULE module) { richEdit_ = module; }

private:
    bool comInitialized_ = false;
    HMODULE richEdit_ = nullptr;
};

SilentCrashReportHook g_crashReportHook;

}  // namespace

bool ChoosesExternalUiMode(const SessionSettings& settings) {
    const std::wstring& package = settings.packagePath;
    const std::wstring& product = settings.productCode;
    if (package.empty() && product.empty())
        return false;
    // One placeholder is enough to refuse the mode: package "//" with an empty product passes the
    // test above and gives false here, while "a.msi" with an empty product gives true.
    return package != L"//" && product != L"//";
}

int RunGuarded(const std::function<int(bool& externalUiMode)>& body) {
    // Lives outside the try block so that the handlers' common return can still read it after the
    // body has unwound.
    bool externalUiMode = false;
    try {
        return body(externalUiMode);
    } catch (const std::exception& e) {
        PresentStdException(e, nullptr);
    } catch (const Exception& e) {
        PresentException(e, nullptr);
    } catch (DWORD error) {
        PresentException(WindowsException::FromWin32(L"ExternalUi", 156, error), nullptr);
    } catch (HRESULT hr) {
        PresentException(WindowsException::FromHResult(L"ExternalUi", 156, hr), nullptr);
    } catch (...) {
        PresentException(Exception(L"ExternalUi", 156, L"Unknown exception"), nullptr);
    }
    return externalUiMode ? kExternalUiModeFailure : kSetupModeFailure;
}

int RunProgram(const wchar_t* passedCommandLine) {
    HardenDllSearch();
    InstallSehTranslator();
    InstallTopLevelExceptionFilterOnce();
    SetApplicationName(L"Tarnwick Lustrel");
    SetCrashReportHook(&g_crashReportHook);

    // Declared outside the guarded body, so it outlives the manager, the setup and the presenting
    // of an exception, which may still need COM or the rich-edit library.
    StartupHolder startup;
    return RunGuarded([&](bool& externalUiMode) {
        GdiplusSession::Instance();
        startup.SetComInitialized(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_OK);

        INITCOMMONCONTROLSEX icc = {sizeof(icc), 0xF04};
        InitCommonControlsEx(&icc);
        startup.SetRichEdit(LoadSystemLibrary(L"RICHED20.DLL"));

        RcString passed(passedCommandLine);
        RcString stored;
        const RcString commandLine = ReadStoredCommandLine(passed, stored) ? stored : passed;

        std::deque<std::wstring> arguments;
        SplitCommandLine(commandLine.Std(), arguments);

        ExternalUiManager manager(arguments);
        manager.ParseCommandLine();
        // Set as soon as the options are parsed: a throw before this line ends in 1603 never, but
        // in 1; a later one follows the mode.
        externalUiMode = ChoosesExternalUiMode(manager.Settings());

        // Destroyed before the manager: a pending deferred deletion runs here.
        SetupApplication setup(commandLine.GetString(), &manager);
        manager.SetBootstrapper(&setup);
        if (externalUiMode) {
            if (setup.Init())
                return 0;
            if (!manager.Settings().noIni)
                setup.Run(true);
            // Comes after the setup's run because the dialog is taken from the setup, and before
            // Execute, which runs with these settings.
            manager.Init(setup.GetPreparingDialog(), arguments);
            return static_cast<int>(manager.Execute());
        }
        if (!setup.Init())
            setup.Run(false);
        return static_cast<int>(setup.GetExitCode());
    });
}
