// The msiexec command line of the setup run and the launch of the
// installation, in-process or as msiexec.exe.
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "platform/core/FileUtil.h"
#include "platform/core/Printf.h"
#include "platform/core/SetupLog.h"
#include "platform/core/UserMessages.h"
#include "platform/core/VersionNumber.h"
#include "platform/core/Wow64RedirectionGuard.h"
#include "resources/resource.h"
#include "stubs/setup/ExternalUiManager.h"
#include "stubs/setup/bootstrapper/FormattedReferences.h"
#include "stubs/setup/bootstrapper/SetupLaunchSeams.h"
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"
#include <msi.h>
#include <string>

namespace {

// Completes the msiexec arguments and starts the installation with them. BuildMsiexecCommandLine
// puts the package at the "//" placeholder or chooses an action itself, and in doing so sets
// minorUpgrade_ and patch_. LaunchMsiexec reads both fields to decide between the in-process
// manager and msiexec.exe, so the line must be built first. The installation's outcome goes to
// resultCode_, while the return value of LaunchMsiexec only tells whether it could be started.
constexpr uint32_t kFlagPatch = 0x80;
constexpr int kLaunchNotStarted = 7;
constexpr DWORD kVersionChars = 30;

bool IsBlankAt(const RcString& text, int index) { return text[index] == L' '; }

// The installed product's "VersionString"; false when it cannot be read.
bool InstalledVersion(const RcString& productCode, RcString& version) {
    // The size counts characters including the terminator. A version that does not fit makes the
    // call fail, and the product then counts as unreadable.
    DWORD size = kVersionChars;
    wchar_t buffer[kVersionChars] = {};
    if (MsiGetProductInfoW(productCode, INSTALLPROPERTY_VERSIONSTRING, buffer, &size) != ERROR_SUCCESS) return false;
    version = buffer;
    return true;
}

}  // namespace

int FindPackagePlaceholder(RcString& commandLine) {
    int found = -1;
    int from = 0;
    for (;;) {
        const int index = commandLine.Find(L"//", from);
        if (index < 0) break;
        // "|//" is an escape for literal slashes. Deleting the bar moves them one place left, to
        // index - 1 and index, so the search goes on at index + 1.
        if (index > 0 && commandLine[index - 1] == L'|') {
            commandLine.Delete(index - 1, 1);
            from = index + 1;
            continue;
        }
        const int length = commandLine.GetLength();
        const bool startsWord = index == 0 || IsBlankAt(commandLine, index - 1);
        const bool endsWord = index + 2 == length || IsBlankAt(commandLine, index + 2);
        if (found < 0 && startsWord && endsWord) found = index;
        from = index + 2;
    }
    return found;
}

bool SetupApplication::BuildMsiexecCommandLine(RcString& commandLine, const RcString& setupPath,
                                               const RcString& packagePath) {
    RcString package = packagePath;
    // On 64-bit Windows the package name gets the platform inserted before its extension:
    // "app.msi" becomes "app.x64.msi".
    if (settings_.General.AllPlatforms && IsRunningUnderWow64()) {
        const int dot = package.ReverseFind(L'.');
        if (dot >= 0) package.Insert(dot, L".x64");
    }
    const int slash = setupPath.ReverseFind(L'\\');
    const RcString setupFolder = slash >= 0 ? setupPath.Left(slash + 1) : RcString();
    RcString transform;
    // The colon names a transform stored inside the package, as in TRANSFORMS=":1033". Language 0
    // adds none.
    if (transformLanguage_ != 0) transform = WFormat(L" TRANSFORMS=\":%u\"", static_cast<unsigned>(transformLanguage_));

    int placeholder = FindPackagePlaceholder(commandLine);
    // Without a placeholder the action is chosen here. When the caller supplied one, its action
    // stands and the two fields keep their values.
    if (placeholder < 0) {
        minorUpgrade_ = IsMinorUpgrade(package);
        patch_ = (extractor_.GetFlags() & kFlagPatch) != 0;
        // A patch takes precedence over a minor upgrade, and a plain install is what remains.
        const wchar_t* action = patch_ ? L" /p //" : minorUpgrade_ ? L" /fvomus //" : L" /i //";
        commandLine.Insert(0, action);
        // The action was inserted at the front, so the index within it also holds for the whole
        // line: 4 for the patch, 9 for the minor upgrade.
        placeholder = RcString(action).Find(L"//");
    }
    commandLine.Delete(placeholder, 2);
    commandLine.Insert(placeholder, (RcString(L" \"") + package + L"\" ").GetString());
    // The line holds arguments without a program name; the leading blank keeps the first switch
    // from being taken for one.
    if (commandLine.IsEmpty() || commandLine[0] != L' ') commandLine.Insert(0, L" ");

    if ((extractor_.GetFlags() & kFlagPatch) == 0) {
        commandLine += transform;
        commandLine += RcString(L" TW_SETUPEXEPATH=\"") + setupPath + L"\"";
        commandLine += RcString(L" SETUPEXEDIR=\"") + setupFolder + L"\"";
        // The installation reads the setup's switches back; passwords stay here.
        RcString switches = options_.RebuildCommandLineWithoutSecrets(true);
        if (!switches.IsEmpty()) {
            // Windows Installer reads a doubled quote inside a quoted value as one quote, so /x "a
            // b" is passed as /x ""a b"".
            switches.Replace(L"\"", L"\"\"");
            commandLine += RcString(L" EXE_CMD_LINE=\"") + switches + L" \"";
        }
    }
    return true;
}

bool SetupApplication::IsMinorUpgrade(const RcString& packagePath) {
    if (!settings_.HasUpgradeOption()) return false;
    RcString productCode(GetPackageProperty(packagePath.Std(), L"ProductCode"));
    // The values in the settings stand in when the package cannot be read.
    if (productCode.IsEmpty()) productCode = settings_.General.DefaultProdCode;
    if (productCode.IsEmpty() || MsiQueryProductStateW(productCode) != INSTALLSTATE_DEFAULT) return false;
    RcString installedText;
    if (!InstalledVersion(productCode, installedText)) return false;
    RcString packageText(GetPackageProperty(packagePath.Std(), L"ProductVersion"));
    if (packageText.IsEmpty()) packageText = settings_.General.ProductVersion;

    VersionNumber installed;
    VersionNumber offered;
    installed.Parse(installedText);
    offered.Parse(packageText);
    // An equal or newer installed version is no upgrade: 1.2.0 against an offered 1.3.0 qualifies,
    // 1.3.0 against 1.3.0 does not.
    if (installed.Compare(offered) >= 0) return false;
    LogIfOn((RcString(L"A minor upgrade will be applied to version:") + installedText).GetString());
    return true;
}

int SetupApplication::LaunchMsiexec(const RcString& commandLine) {
    preparingDialog_.CloseWindowSafely();
    const RcString program = ResolveFormatted(L"[SystemFolder]msiexec.exe", false);

    if (manager_ && !minorUpgrade_ && !patch_) {
        resultCode_ = manager_->Run(commandLine.Std(), &preparingDialog_);
        // A pending reboot still needs the scheduled resume to continue the setup.
        if (!rebootPending_) RemoveScheduledResume();
        return 0;
    }

    if (IsLoggingOn()) {
        const RcString shown = CommandLineOptions::MaskSecretValues(commandLine);
        LogIfOn((RcString(L"Launching msiexec.exe with command line:") + shown).GetString());
    }
    DWORD code = 0;
    bool started = false;
    {
        // On 64-bit Windows the native msiexec.exe runs, not the WOW64 one.
        Wow64RedirectionGuard redirection;
        redirection.Disable();
        // CreateProcessW may write into its command line, so the launch gets a modifiable copy.
        std::wstring writable = commandLine.Std();
        started = GetSetupLaunchSeams().runAndWait(program.IsEmpty() ? nullptr : program.GetString(),
                                                   writable.empty() ? nullptr : &writable[0], &code);
    }
    if (IsLoggingOn()) LogIfOn(WFormat(L"Return code of msiexec.exe:%u", static_cast<unsigned>(code)).c_str());
    RemoveScheduledResume();
    if (started) {
        resultCode_ = static_cast<int32_t>(code);
        return 0;
    }
    ShowErrorMessage(LoadSetupString(IDS_INSTALLER_NOT_STARTED), false);
    resultCode_ = kSetupFailed;
    // The nonzero value tells InstallStep that nothing ran, which a return code of msiexec.exe in
    // resultCode_ could not.
    return kLaunchNotStarted;
}
