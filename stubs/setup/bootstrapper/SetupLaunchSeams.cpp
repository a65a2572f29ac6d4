/*
 * Supplies the real system calls behind the replaceable table of function pointers: starting a
 * process with or without waiting, asking for a drive type and probing a URL. Both process
 * starters share one CreateProcessW helper and differ in how they treat the handles. Callers reach
 * the table through GetSetupLaunchSeams, which hands out a reference, so a replaced entry takes
 * effect for every later call in the process.
 */
#include "stubs/setup/bootstrapper/SetupLaunchSeams.h"
#include "platform/core/Holders.h"
#include <wininet.h>

namespace {

// commandLine must be writable, since CreateProcessW may change it. On success the caller owns
// both handles in info.
bool Start(const wchar_t* application, wchar_t* commandLine, PROCESS_INFORMATION& info) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    return CreateProcessW(application, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                          nullptr, &startup, &info) != FALSE;
}

bool RealRunAndWait(const wchar_t* application, wchar_t* commandLine, DWORD* exitCode) {
    PROCESS_INFORMATION info = {};
    if (!Start(application, commandLine, info)) {
        *exitCode = GetLastError();
        return false;
    }
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    WaitForSingleObject(process.Get(), INFINITE);
    // If the exit code cannot be read, the system error takes its place; the result stays true
    // because the process did start.
    if (!GetExitCodeProcess(process.Get(), exitCode)) *exitCode = GetLastError();
    return true;
}

bool RealStartProcess(const wchar_t* application, wchar_t* commandLine) {
    PROCESS_INFORMATION info = {};
    if (!Start(application, commandLine, info)) return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

// Closes an HINTERNET (held here only for the probe).
struct InternetHandle {
    explicit InternetHandle(HINTERNET handle) : value(handle) {}
    ~InternetHandle() {
        if (value) InternetCloseHandle(value);
    }
    // A copied holder would close the same handle twice.
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET value;
};

bool RealUrlExists(const wchar_t* url) {
    InternetHandle session(InternetOpenW(L"Setup", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session.value) return false;
    // Declared after session and so closed before it. The reload flag makes the server answer
    // rather than the cache.
    InternetHandle request(InternetOpenUrlW(session.value, url, nullptr, 0,
                                            INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD,
                                            0));
    if (!request.value) return false;
    DWORD status = 0;
    DWORD size = sizeof(status);
    // Not HTTP (FTP, a file): it opened, so it answers.
    if (!HttpQueryInfoW(request.value, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return true;
    // 200 and 304 count as present, 404 and 500 do not.
    return status < 400;
}

}  // namespace

SetupLaunchSeams RealSetupLaunchSeams() {
    return {RealRunAndWait, RealStartProcess, GetDriveTypeW, RealUrlExists};
}

SetupLaunchSeams& GetSetupLaunchSeams() {
    // Filled on the first call, so it is ready even for callers that run during static
    // initialisation.
    static SetupLaunchSeams seams = RealSetupLaunchSeams();
    return seams;
}
