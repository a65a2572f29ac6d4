// MsiInstaller: the product's uninstaller (a copy of this program in the
// per-product data folder) and the clean-up of the installer's cached
// temporary package.
#include "stubs/setup/eventsystem/MsiInstaller.h"

#include <shlwapi.h>

#include "platform/core/CleanupList.h"
#include "platform/core/CommandLine.h"
#include "platform/core/FileUtil.h"
#include "platform/core/PathUtil.h"
#include "platform/core/SetupLog.h"
#include "platform/core/StringUtil.h"
#include "platform/ui/WaitServingMessages.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"

namespace {

const wchar_t kUninstallerNameProperty[] = L"TW_EXTERNALUIUNINSTALLERNAME";
const wchar_t kNameBlanks[] = L" \t\r\n";
const wchar_t kForbiddenNameChars[] = L"\\/:<>\"|?*";

bool FileExists(const std::wstring& path) { return PathFileExistsW(PathUtil::ToLongPathForm(path).c_str()) != FALSE; }

// An existing target is overwritten. A failure is only logged, so callers carry on; the error code
// is fetched first, before building the message can change it.
void CopyReplacing(const std::wstring& source, const std::wstring& target) {
    if (!CopyFileW(PathUtil::ToLongPathForm(source).c_str(), PathUtil::ToLongPathForm(target).c_str(), FALSE)) {
        const DWORD error = GetLastError();
        LogIfOn((L"Uninstaller copy failed: \"" + source + L"\" to \"" + target + L"\", error " +
                 std::to_wstring(error))
                    .c_str());
    }
}

void LogRefusedName(const wchar_t* what, const std::wstring& value) {
    LogIfOn((std::wstring(L"Uninstaller copy skipped: ") + what + L" \"" + value +
             L"\" is not a plain file name")
                .c_str());
}

}  // namespace

// Refuses blank names, control characters, separators, wildcards and two dots in a row anywhere:
// "setup.exe" passes, "a..b.exe" and "sub\setup.exe" do not.
bool IsPlainFileName(const std::wstring& name) {
    if (StringUtil::Trim(name, kNameBlanks).empty() || name.find(L"..") != std::wstring::npos)
        return false;
    for (const wchar_t c : name) {
        if (c < L' ' || wcschr(kForbiddenNameChars, c))
            return false;
    }
    return true;
}

// Only ALLUSERS equal to 1 selects the folder shared by all users; an empty value or 2 leads to
// the current user's folder.
std::wstring MsiInstaller::GetUninstallerDataFolder() {
    const wchar_t* folder = EvaluateCondition(L"ALLUSERS = 1") ? L"[CommonAppDataFolder]" : L"[LocalAppDataFolder]";
    return FormatInstallerText(folder, session_);
}

// An empty result means either that no uninstaller name is set or that a value was refused and
// logged; callers treat both as "no uninstaller".
std::wstring MsiInstaller::GetUninstallerPath() {
    // The two values are joined as they stand (formatting a property
    // reference gives its raw value): neither may climb out of the folder,
    // since the copy may run in the elevated execute process.
    const std::wstring name = GetSessionProperty(kUninstallerNameProperty);
    if (name.empty())
        return std::wstring();
    if (!IsPlainFileName(name)) {
        LogRefusedName(kUninstallerNameProperty, name);
        return std::wstring();
    }
    const std::wstring productCode = GetSessionProperty(L"ProductCode");
    if (!IsPlainFileName(productCode)) {
        LogRefusedName(L"ProductCode", productCode);
        return std::wstring();
    }
    // No separator follows the data folder, because the installer's folder properties already end
    // in a backslash.
    return GetUninstallerDataFolder() + L"Halvorn\\Tarnwick\\" + productCode + L"\\" + name;
}

// The path is quoted because folders may contain spaces. Neither the file name nor the product
// code can end the quotes early, since IsPlainFileName refuses a quote character. With a refused
// name the argument is left out and the base arguments still follow.
void MsiInstaller::AppendExecuteArguments(std::wstring& commandLine) {
    if (!GetSessionProperty(kUninstallerNameProperty).empty()) {
        const std::wstring path = GetUninstallerPath();
        if (!path.empty())
            commandLine += L" TW_UNINSTALLER=\"" + path + L"\"";
    }
    MsiBaseInstaller::AppendExecuteArguments(commandLine);
}

// Acts only after a successful run that was a first installation: Installed is set when the
// product was already present, and then the copy is left as it is.
void MsiInstaller::InstallUninstallerCopy() {
    if (exitCode_ != 0 || GetSessionProperty(kUninstallerNameProperty).empty() ||
        !GetSessionProperty(L"Installed").empty())
        return;
    const std::wstring target = GetUninstallerPath();
    if (target.empty())
        return;
    CleanupList cleanup;

    // The stub is deleted after the copy: only a plain name inside the
    // package's folder may be used, or the clean-up would delete whatever the
    // value points at (a '*' would even match many files).
    std::wstring source;
    const std::wstring& stub = settings_->saveExtUiStub;
    const std::wstring packageFolder = settings_->GetOriginalPackageFolder();
    if (!stub.empty()) {
        if (!IsPlainFileName(stub)) {
            LogRefusedName(L"SaveExtUIStub", stub);
        } else if (!packageFolder.empty()) {
            source = packageFolder + L"\\" + stub;
            cleanup.Files.push_back(source);
        }
    }
    std::wstring companion;
    // Without a usable stub the running program itself is copied. Its INI is looked for beside the
    // program but under the target's name: for a target ending in "remove.exe" that is
    // "remove.INI", which is then copied next to the target.
    if (source.empty() || !FileExists(source)) {
        source = PathUtil::GetModulePath();
        companion = PathUtil::GetParent(source) + L"\\" +
                    PathUtil::ReplaceExtension(PathUtil::GetFileName(target), L"INI");
    }

    // The folders must exist before the copy, as CopyFileW does not create them.
    FileUtil::CreateFolderPath(target, false);
    CopyReplacing(source, target);
    if (!companion.empty() && FileExists(companion))
        CopyReplacing(companion, PathUtil::ReplaceExtension(target, L"INI"));
    // This has to stay last, since the list may hold the very file that was copied. The running
    // program is not put in the list, so falling back to it does not mark it for deletion.
    cleanup.Execute();
}

// Starts a silent msiexec run on the cached package with TW_CLEAR_TEMP=1 and waits for it.
// Failures end the method quietly, because the caller gets no result.
void MsiInstaller::RunTempPackageCleanup(const std::wstring& packagePath) {
    if (packagePath.empty())
        return;
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // When the buffer is too small the function returns the size it needs, so a length of MAX_PATH
    // or more means that the buffer holds no path.
    if (length == 0 || length >= MAX_PATH)
        return;
    const std::wstring msiexec = PathUtil::ToLongPathForm(std::wstring(system) + L"\\msiexec.exe");
    std::wstring commandLine =
        L"\"" + msiexec + L"\" " + JoinMsiArguments({L"/i", packagePath, L"TW_CLEAR_TEMP=1", L"/qn"});
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The full path is passed as the application name, so no search path is involved. The command
    // line must be a writable buffer, because CreateProcessW may change it in place.
    if (!GetInstallerUiSeams().createProcess(msiexec.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                             nullptr, &startup, &process))
        return;
    // Both handles belong to this method from here on and are closed when it returns, the thread's
    // included, although only the process is waited for.
    ScopedHandle thread(process.hThread);
    ScopedHandle child(process.hProcess);
    if (child) {
        const HANDLE handles[] = {child.Get()};
        // The wait has no time limit, and the child's exit code is not read.
        WaitServingMessages(handles, 1, INFINITE);
    }
}
