#include "platform/core/ProcessLaunch.h"
#include "platform/core/Holders.h"
#include "platform/core/Wow64RedirectionGuard.h"
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

// The path without its long-path prefix; "\\?\UNC\server\share" becomes
// "\\server\share" again, since the shell does not take the prefixed forms.
std::wstring WithoutLongPathPrefix(const std::wstring& path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path.substr(4);
    return path;
}

std::wstring FolderPart(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool IsEmpty(const wchar_t* text) { return !text || !*text; }

// The program that an unquoted command line names, when it has a path: the
// text up to the first blank. Passed as the application so that the system
// never tries shorter or longer prefixes ("C:\Program Files\x.exe" unquoted
// would otherwise start "C:\Program.exe" when one exists).
std::wstring UnquotedProgramPath(const wchar_t* commandLine) {
    if (IsEmpty(commandLine) || commandLine[0] == L'"')
        return std::wstring();
    std::wstring first(commandLine);
    size_t blank = first.find(L' ');
    if (blank != std::wstring::npos)
        first.resize(blank);
    if (first.find_first_of(L"\\/:") == std::wstring::npos)
        return std::wstring();  // a bare name: the system's search for that one name
    return first;
}

}  // namespace

bool RunProcessAndWait(const wchar_t* applicationPath, const wchar_t* commandLine, DWORD* exitCode,
                       DWORD creationFlags, bool noRedirection) {
    Wow64RedirectionGuard guard;
    if (noRedirection)
        guard.Disable();

    // CreateProcessW may write into the command line.
    std::vector<wchar_t> command;
    if (!IsEmpty(commandLine)) {
        command.assign(commandLine, commandLine + wcslen(commandLine));
        command.push_back(L'\0');
    }
    std::wstring program = IsEmpty(applicationPath) ? UnquotedProgramPath(commandLine) : std::wstring(applicationPath);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.empty() ? nullptr : program.c_str(),
                        command.empty() ? nullptr : command.data(), nullptr, nullptr, FALSE, creationFlags, nullptr,
                        nullptr, &startup, &info)) {
        if (exitCode)
            *exitCode = GetLastError();
        return false;
    }
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    if (exitCode) {
        WaitForSingleObject(process.Get(), INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.Get(), &code);
        *exitCode = code;
    }
    return true;
}

bool ShellExecuteAndWait(const wchar_t* file, const wchar_t* parameters, DWORD* exitCode, bool hidden,
                         const wchar_t* workingFolder) {
    std::wstring target = WithoutLongPathPrefix(file ? file : L"");
    std::wstring folder = WithoutLongPathPrefix(IsEmpty(workingFolder) ? FolderPart(file ? file : L"") : workingFolder);

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI | (exitCode ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.lpParameters = IsEmpty(parameters) ? nullptr : parameters;
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = hidden ? SW_HIDE : SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        if (exitCode)
            *exitCode = GetLastError();
        return false;
    }
    ScopedHandle process(info.hProcess);
    if (exitCode && process) {
        WaitForSingleObject(process.Get(), INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.Get(), &code);
        *exitCode = code;
    }
    return true;
}
