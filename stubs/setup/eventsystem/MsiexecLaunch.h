#pragma once
// Starting the system's msiexec.exe for a run that is handed over to it. The
// process start goes through a seam table so that tests can check the built
// command line without starting anything.
#include <windows.h>
#include <deque>
#include <string>
#include <vector>

struct SessionSettings;

struct MsiexecLaunchSeams {
    BOOL(WINAPI* createProcess)(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                                LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                                LPPROCESS_INFORMATION processInformation);
    BOOL(WINAPI* getExitCodeProcess)(HANDLE process, LPDWORD exitCode);
};

// The process-wide table; starts as the real calls.
MsiexecLaunchSeams& GetMsiexecLaunchSeams();
MsiexecLaunchSeams RealMsiexecLaunchSeams();

// Installs a table for the scope and restores the previous one after it.
class ScopedMsiexecLaunchSeams {
public:
    explicit ScopedMsiexecLaunchSeams(const MsiexecLaunchSeams& seams) : saved_(GetMsiexecLaunchSeams()) {
        GetMsiexecLaunchSeams() = seams;
    }
    ~ScopedMsiexecLaunchSeams() { GetMsiexecLaunchSeams() = saved_; }
    ScopedMsiexecLaunchSeams(const ScopedMsiexecLaunchSeams&) = delete;
    ScopedMsiexecLaunchSeams& operator=(const ScopedMsiexecLaunchSeams&) = delete;

private:
    MsiexecLaunchSeams saved_;
};

// The system folder, normalised, followed by "\msiexec.exe".
std::wstring GetMsiexecPath();

// True for the program's own switches ("/uithread", "/no_ini", any case),
// which msiexec.exe does not know.
bool IsOwnSwitch(const std::wstring& argument);

// The command line for msiexec.exe: the quoted msiexec path in its long-path
// form, the run's arguments without the program's own switches (JoinMsiArguments:
// PROP=two words becomes PROP="two words"), then the forwarded NAME="value"
// arguments (JoinArguments).
std::wstring BuildMsiexecCommandLine(const std::deque<std::wstring>& arguments,
                                     const std::vector<std::wstring>& forwarded);

// Starts msiexec.exe with commandLine and waits for it without limit.
// Returns true with its exit code; false with the start's Windows error in
// exitCode when it could not be started, or with exitCode unchanged when the
// exit code could not be read.
bool RunMsiexecProcess(const std::wstring& commandLine, DWORD& exitCode);

// After a FASTOEM pass that ended with 0 or 3010: writes the REG_DWORD
// "EstimatedSize" = ARPSIZE under the product's existing Uninstall key
// (TwProductCode, else TwProductCode64 in the 64-bit view). Nothing without
// FASTOEM, a product code or a size, or when the key does not exist. True
// when the value was written.
bool WriteFastOemEstimatedSize(const SessionSettings& settings, DWORD exitCode);
