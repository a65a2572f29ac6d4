/*
 * Runs one program to its end or to the time-out and reports the outcome; a failed start leaves
 * the result at its defaults, so check started before exitCode.
 */
#include "tests/support/ProcessRunner.h"
#include "platform/core/Holders.h"
#include <vector>

ProcessResult RunProcess(const std::wstring& program, const std::wstring& args, DWORD timeoutMs,
                         const std::wstring& workingDir) {
    ProcessResult result;
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!args.empty())
        commandLine += L" " + args;
    // CreateProcessW may write to the command line, hence a mutable, terminated copy.
    std::vector<wchar_t> buf(commandLine.begin(), commandLine.end());
    buf.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(program.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingDir.empty() ? nullptr : workingDir.c_str(), &si, &pi))
        return result;
    ScopedHandle process(pi.hProcess);
    ScopedHandle thread(pi.hThread);
    result.started = true;
    if (WaitForSingleObject(process.Get(), timeoutMs) != WAIT_OBJECT_0) {
        result.timedOut = true;
        TerminateProcess(process.Get(), 0xDEAD);
        // Termination is asynchronous; this wait lets the exit code settle before it is read.
        WaitForSingleObject(process.Get(), 5000);
    }
    GetExitCodeProcess(process.Get(), &result.exitCode);
    return result;
}
