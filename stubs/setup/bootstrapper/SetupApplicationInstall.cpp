// The install step of the setup run: where the package comes from, its
// extraction, the package password, and the worker that serves the size
// estimate and the deferred extraction over the setup pipes.
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "platform/core/OsVersion.h"
#include "platform/core/Printf.h"
#include "platform/core/SetupLog.h"
#include "platform/core/ThreadStart.h"
#include "platform/core/UserMessages.h"
#include "platform/core/VersionNumber.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/AppxCheckJob.h"
#include "stubs/setup/bootstrapper/AppxInstallJob.h"
#include "stubs/setup/bootstrapper/ExtractResult.h"
#include "stubs/setup/bootstrapper/MessagePump.h"
#include "stubs/setup/bootstrapper/PackagePasswordDialog.h"
#include "stubs/setup/bootstrapper/PipeChannel.h"
#include "stubs/setup/bootstrapper/PipeProgressReporter.h"
#include "stubs/setup/bootstrapper/SetupLaunchSeams.h"
#include <msi.h>
#include <string>

namespace {

// Runs the install step in one of three ways: as an appx, from a URL, or from the package
// extracted out of the setup. In the last case InstallStep extracts the package, starts a worker
// thread for the remaining files, waits for its signal and then launches msiexec. The worker
// shares the extractor and the progress callbacks with the main thread, so the event
// estimateReady_ orders their use. EndEstimate asks a worker waiting on the estimate pipe to
// close, and WaitForEstimateWorker must return before the object goes away. The outcome travels in
// resultCode_.
constexpr uint32_t kFlagArchiveMode = 0x1;
constexpr uint32_t kFlagPackageInArchive = 0x08;
constexpr uint32_t kFlagDecodeExternal = 0x40;
constexpr uint32_t kFlagAesPackage = 0x1000;
constexpr int kPackageNow = 0;
constexpr int kRemainingFiles = 1;
constexpr int kCleanupAll = 0;
constexpr int kCleanupAfterFailure = 4;
constexpr int kExtractionFinished = 0x0C000000;
constexpr DWORD kWorkerEndWaitMs = 10000;

// Characters outside the ANSI code page come back replaced, as the peer
// that builds the same name from an ANSI path sees them.
RcString AnsiRoundTrip(const RcString& text) {
    // The length is passed explicitly, so the byte count holds no terminator and the result needs
    // no trimming. Empty text gives a count of 0 and comes back as an empty string.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, text.GetLength(), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return RcString();
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, text.GetLength(), &narrow[0], bytes, nullptr, nullptr);
    const int chars = MultiByteToWideChar(CP_ACP, 0, narrow.data(), bytes, nullptr, 0);
    if (chars <= 0) return RcString();
    std::wstring wide(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), bytes, &wide[0], chars);
    return RcString(std::move(wide));
}

// The extracted package without the long-path form, for msi.dll.
RcString WithoutLongPathPrefix(const RcString& path) {
    // The UNC form is tested first because it also starts with the shorter prefix.
    // "\\?\UNC\srv\share\a.msi" becomes "\\srv\share\a.msi", and "\\?\C:\a.msi" becomes
    // "C:\a.msi".
    if (path.Left(8).CompareNoCase(L"\\\\?\\UNC\\") == 0) return RcString(L"\\\\") + path.Mid(8);
    if (path.Left(4) == L"\\\\?\\") return path.Mid(4);
    return path;
}

bool IsSuccessOrReboot(int32_t code) {
    return code == ERROR_SUCCESS || code == ERROR_SUCCESS_REBOOT_INITIATED || code == ERROR_SUCCESS_REBOOT_REQUIRED;
}

}  // namespace

// Server and client must both build the name here from the same payload path, or they open
// different pipes.
RcString SetupApplication::EstimatePipeSuffix(const RcString& payloadPath) {
    return RcString(L"Tarnwik_Estimate_") + AnsiRoundTrip(payloadPath);
}

RcString SetupApplication::ExtractPipeSuffix(const RcString& payloadPath) {
    return RcString(L"Tarnwik_Extract_") + AnsiRoundTrip(payloadPath);
}

int SetupApplication::InstallStep(const RcString& msiexecCommandLine) {
    const GeneralOptions& general = settings_.General;
    if (!general.AppxVersion.IsEmpty()) {
        const OsVersion& os = DetectOsVersion();
        VersionNumber required;
        // A requirement that cannot be parsed, or one above the running system, falls through to
        // the msi ways below. With 10.0.17763 required, build 19045 takes the appx and build 14393
        // does not.
        if (required.Parse(general.AppxVersion) && VersionNumber(os.major, os.minor, os.build, 0) >= required) {
            InstallAppx();
            return resultCode_;
        }
    }

    // A package at a URL needs no extraction and no worker, so this branch returns before either
    // is set up.
    if (!general.MainAppURL.IsEmpty()) {
        RcString commandLine = msiexecCommandLine;
        if (!BuildMsiexecCommandLine(commandLine, GetSetupPath(), general.MainAppURL)) return resultCode_;
        if (UrlAnswers(general.MainAppURL)) {
            packagePath_ = general.MainAppURL;
            LaunchMsiexec(commandLine);
        } else {
            ShowErrorMessage(FormatResourceString(IDS_CANNOT_ACCESS_URL, general.MainAppURL.GetString()), true);
            // Nothing was installed: the caller must not read this as success.
            resultCode_ = kSetupFailed;
        }
        return resultCode_;
    }

    const ExtractionCallbacks* callbacks = nullptr;
    // Comes before the extraction because it hands the password to the extractor and chooses the
    // callbacks, which stay null when no UI may be used.
    PromptPackagePassword(callbacks);
    RcString package;
    const int code = extractor_.ExtractPackageFiles(package, callbacks, kPackageNow);

    // Without an extraction there is nothing for a worker to serve.
    if (code == kExtractOk && general.FileExtractFirst.IsEmpty() && options_.GetMsiexecPart().Find(L"/a") != 0) {
        // The event must exist before the thread that sets it. It is a manual-reset event, so it
        // stays set once signalled and a second SetEvent changes nothing.
        estimateReady_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (estimateReady_) {
            estimateThread_.Reset(StartThread(&SetupApplication::EstimateWorker, this));
            if (estimateThread_) {
                // The worker may extract with the progress dialog first.
                if (IsUiShown()) {
                    // This thread has to keep handling window messages while the worker reports to
                    // a dialog; a plain wait would freeze it.
                    PumpMessages(estimateReady_.Get());
                } else {
                    WaitForSingleObject(estimateReady_.Get(), INFINITE);
                }
            }
        }
    }
    // Done only after the wait, because a worker that could not open its pipes extracts with these
    // callbacks before it signals. The next GetProgressCallbacks asks the preparing dialog again.
    progressCallbacks_ = ExtractionCallbacks();
    progressCallbacksMade_ = false;

    // No worker was started in this case, so the clean-up mode can be set without regard to one.
    if (code != kExtractOk) {
        RemoveScheduledResume();
        ReportExtractionResult(code, extractor_.GetLastErrorText());
        if (!maintenanceMode_) extractor_.SetCleanupMode(kCleanupAll);
        return resultCode_;
    }

    package = WithoutLongPathPrefix(package);
    RcString commandLine = msiexecCommandLine;
    if (!BuildMsiexecCommandLine(commandLine, GetSetupPath(), package)) return resultCode_;
    packagePath_ = package;

    // A nonzero return means that msiexec.exe did not start. With 0 the installation has run, and
    // its own outcome must be read from resultCode_.
    if (LaunchMsiexec(commandLine) != 0) {
        if (!maintenanceMode_) extractor_.SetCleanupMode(kCleanupAfterFailure);
    } else if (IsSuccessOrReboot(resultCode_)) {
        // A maintenance run that removed the product leaves nothing to keep.
        if (maintenanceMode_ && !installedProductCode_.IsEmpty() &&
            MsiQueryProductStateW(installedProductCode_) != INSTALLSTATE_DEFAULT) {
            extractor_.SetCleanupMode(kCleanupAll);
        }
    } else if (!maintenanceMode_) {
        extractor_.SetCleanupMode(kCleanupAfterFailure);
    }
    return resultCode_;
}

bool SetupApplication::UrlAnswers(const RcString& url) { return GetSetupLaunchSeams().urlExists(url); }

void SetupApplication::PromptPackagePassword(const ExtractionCallbacks*& callbacks) {
    const uint32_t flags = extractor_.GetFlags();
    // With the constants above, flags 0x1 count as a plain archive, while 0x9 (package in the
    // archive) and 0x41 (external decoding) do not. A plain archive gets neither the password
    // dialog nor progress callbacks.
    const bool plainArchive = (flags & kFlagArchiveMode) && !(flags & (kFlagPackageInArchive | kFlagDecodeExternal));
    const bool uiMayBeUsed = !quietUi_ && !plainArchive;
    RcString password = options_.GetOptionValue(kOptAesPassword);
    callbacks = nullptr;

    if (uiMayBeUsed) {
        // A password from the command line suppresses the dialog. After a cancelled dialog the
        // password stays empty and the extraction is still tried.
        if ((flags & kFlagAesPackage) && password.IsEmpty()) {
            PackagePasswordDialog dialog;
            dialog.caption = preparingDialog_.GetTitle();
            if (dialog.caption.IsEmpty()) {
                dialog.caption = FormatResourceString(IDS_SETUP_TITLE, preparingDialog_.GetProductName().GetString());
            }
            dialog.DoModal(GetActiveWindow());
            if (!dialog.cancelled) password = dialog.password;
        }
        callbacks = GetProgressCallbacks();
        if (callbacks->progress) callbacks->progress->SetOverrideText(LoadSetupString(IDS_EXTRACTING_MAIN_FILES));
    }
    // The window closes only now because the dialog above takes its caption from it. The password
    // is set in the quiet case too, even when it is empty.
    preparingDialog_.CloseWindowSafely();
    extractor_.SetPassword(password);
}

DWORD WINAPI SetupApplication::EstimateWorker(void* argument) {
    SetupApplication* self = static_cast<SetupApplication*>(argument);
    try {
        PayloadExtractor& extractor = self->extractor_;
        const RcString payload = extractor.GetPackageFilePath();
        PipeChannel estimate;
        PipeChannel extract;
        // If either pipe fails, the remaining files are extracted at once. The event is set only
        // afterwards, so InstallStep does not launch the installation before that attempt has
        // ended.
        if (!estimate.Open(true, EstimatePipeSuffix(payload)) || !extract.Open(true, ExtractPipeSuffix(payload))) {
            LogIfOn(L"The extraction pipes cannot be created; the application files are extracted now.");
            extractor.DeleteReservedFiles();
            RcString package;
            extractor.ExtractPackageFiles(package, self->GetProgressCallbacks(), kRemainingFiles);
            SetEvent(self->estimateReady_.Get());
            return 0;
        }
        self->ServeEstimatePipes(estimate, extract);
    } catch (...) {
        // Nothing may leave the thread; the installation goes on without the worker.
        SetEvent(self->estimateReady_.Get());
    }
    return 0;
}

void SetupApplication::ServeEstimatePipes(PipeChannel& estimate, PipeChannel& extract) {
    PipeProgressReporter reporter(extract);
    // Has to come before the first blocking read: InstallStep launches the installation only after
    // this event, so waiting for a request first would stall both threads.
    SetEvent(estimateReady_.Get());

    int request = 0;
    // A failed read ends the worker with nothing extracted; a failure on the second pipe does the
    // same after the size was sent.
    if (!estimate.ReceiveNumber(request)) return;
    estimate.SendPair64(extractor_.GetReservedBytes());
    if (!extract.ReceiveNumber(request)) return;

    // The reserved files are kept until their size has been reported and the extraction is
    // requested, then removed before the real files are written.
    extractor_.DeleteReservedFiles();
    ExtractionCallbacks callbacks;
    callbacks.progress = &reporter;
    callbacks.spaceCheck = &reporter;
    RcString package;
    const int code = extractor_.ExtractPackageFiles(package, &callbacks, kRemainingFiles);
    if (code != kExtractOk) LogIfOn(ExtractionResultText(code, extractor_.GetLastErrorText()).GetString());
    // Sent after a failed extraction as well, so the other side is not left waiting for the end.
    extract.SendNumber(kExtractionFinished);
}

void SetupApplication::EndEstimate() {
    if (!estimateThread_) return;
    DWORD exitCode = 0;
    // An ended worker no longer listens on its pipe, so the close message goes out only while the
    // thread is still active.
    if (!GetExitCodeThread(estimateThread_.Get(), &exitCode) || exitCode != STILL_ACTIVE) return;
    PipeChannel client;
    if (client.Open(false, EstimatePipeSuffix(extractor_.GetPackageFilePath()))) client.WriteMessage(L"CLOSE", true);
}

void SetupApplication::WaitForEstimateWorker() {
    if (!estimateThread_) return;
    // The worker uses this object and the payload reader: clean-up and
    // destruction wait for it. A client that keeps the extract pipe waiting
    // is told to close as well.
    if (WaitForSingleObject(estimateThread_.Get(), kWorkerEndWaitMs) == WAIT_TIMEOUT) {
        PipeChannel client;
        if (client.Open(false, ExtractPipeSuffix(extractor_.GetPackageFilePath()))) client.WriteMessage(L"CLOSE", true);
        if (WaitForSingleObject(estimateThread_.Get(), kWorkerEndWaitMs) == WAIT_TIMEOUT) {
            LogIfOn(L"The extraction worker did not end; waiting for it.");
            WaitForSingleObject(estimateThread_.Get(), INFINITE);
        }
    }
}

int SetupApplication::InstallAppx() {
    bool found = false;
    RcString architecture;
    AppxCheckJob check(&found, &architecture, settings_.General.AppxPkId);
    // The check has to finish before the install job is built, because it fills in the found flag
    // and the architecture that the job is given.
    RunJob(check, AppxCheckJob::kTextId);
    AppxInstallJob install(found, settings_.General.UwpAppxURL, settings_.General.AppxPkId, &extractor_, architecture);
    RunJob(install, install.GetTextId());
    return 0;
}
