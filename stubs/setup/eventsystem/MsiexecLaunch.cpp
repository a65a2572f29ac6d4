/*
 * Builds a command line for the system's msiexec.exe, runs it to its end and can record an
 * estimated size for the product afterwards. The same GetMsiexecPath result serves as the quoted
 * first argument and as the application to start. Process calls go through one static seam table,
 * looked up at each run. WriteFastOemEstimatedSize takes the exit code of a finished run, so it
 * belongs after RunMsiexecProcess.
 */
#include "stubs/setup/eventsystem/MsiexecLaunch.h"

#include <cwchar>
#include <cwctype>

#include "platform/core/CommandLine.h"
#include "platform/core/Holders.h"
#include "platform/core/PathUtil.h"
#include "platform/core/RegistryKey.h"
#include "stubs/setup/SessionSettings.h"

namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Accepts digits only, so signs and blanks fail, and leaves value untouched on failure.
bool ParseDecimal(const std::wstring& text, DWORD& value) {
    if (text.empty()) return false;
    unsigned long long number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        number = number * 10 + static_cast<unsigned>(c - L'0');
        // Checked after each digit, so the 64-bit number cannot overflow however long the text is:
        // 4294967295 passes, 4294967296 fails.
        if (number > 0xFFFFFFFFull) return false;
    }
    value = static_cast<DWORD>(number);
    return true;
}

}  // namespace

MsiexecLaunchSeams RealMsiexecLaunchSeams() { return MsiexecLaunchSeams{&::CreateProcessW, &::GetExitCodeProcess}; }

MsiexecLaunchSeams& GetMsiexecLaunchSeams() {
    // Returned by reference, so a table assigned by a scope object is what the next run uses.
    static MsiexecLaunchSeams seams = RealMsiexecLaunchSeams();
    return seams;
}

std::wstring GetMsiexecPath() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    const std::wstring system = length && length < MAX_PATH ? PathUtil::Normalize(folder) : std::wstring();
    return system + L"\\msiexec.exe";
}

bool IsOwnSwitch(const std::wstring& argument) {
    return _wcsicmp(argument.c_str(), L"/uithread") == 0 || _wcsicmp(argument.c_str(), L"/no_ini") == 0;
}

std::wstring BuildMsiexecCommandLine(const std::deque<std::wstring>& arguments,
                                     const std::vector<std::wstring>& forwarded) {
    // Windows' msiexec.exe refuses switches it does not know, Wine's accepts
    // them: our own switches are dropped here.
    std::vector<std::wstring> passed;
    for (const std::wstring& argument : arguments) {
        if (!IsOwnSwitch(argument)) passed.push_back(argument);
    }
    std::wstring commandLine = L"\"" + PathUtil::AddLongPathPrefix(GetMsiexecPath()) + L"\" ";
    commandLine += JoinMsiArguments(passed);
    commandLine += L" ";
    commandLine += JoinArguments(forwarded);
    return commandLine;
}

bool RunMsiexecProcess(const std::wstring& commandLine, DWORD& exitCode) {
    const std::wstring application = PathUtil::AddLongPathPrefix(GetMsiexecPath());
    // CreateProcessW may write into its command line, so it gets a private, null-terminated copy
    // instead of the constant string.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    const MsiexecLaunchSeams& seams = GetMsiexecLaunchSeams();
    if (!seams.createProcess(application.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info)) {
        // Read right after the failed start, before another call can replace the thread's last
        // error.
        exitCode = GetLastError();
        return false;
    }
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 0;
    // Here exitCode keeps the caller's value, so a false result alone does not tell that the start
    // failed.
    if (!seams.getExitCodeProcess(process.Get(), &code)) return false;
    exitCode = code;
    return true;
}

bool WriteFastOemEstimatedSize(const SessionSettings& settings, DWORD exitCode) {
    // Command-line property names are stored upper-case.
    if (settings.GetProperty(L"FASTOEM").empty()) return false;
    if (exitCode != ERROR_SUCCESS && exitCode != ERROR_SUCCESS_REBOOT_REQUIRED) return false;
    std::wstring productCode = settings.GetProperty(L"TWPRODUCTCODE");
    REGSAM view = 0;
    // The first code wins and uses the default registry view; only the fallback code selects the
    // 64-bit view.
    if (productCode.empty()) {
        productCode = settings.GetProperty(L"TWPRODUCTCODE64");
        view = KEY_WOW64_64KEY;
    }
    DWORD size = 0;
    // An ARPSIZE that is missing, not purely decimal or above 32 bits ends here, before the
    // registry is touched.
    if (productCode.empty() || !ParseDecimal(settings.GetProperty(L"ARPSIZE"), size)) return false;
    // Opened, not created: a product that msiexec.exe did not register gets no key.
    RegistryKey key(kUninstallKey + productCode, HKEY_LOCAL_MACHINE, true, view);
    return key.IsOpen() && key.WriteDword(L"EstimatedSize", size);
}
