#pragma once
// Runs the setup files of prerequisites one at a time on the caller's
// thread, waits for each, logs the outcome, reports the exit code and carries
// out a restart the file asks for. Nothing here throws.
#include "platform/core/RcString.h"
#include <windows.h>
#include <vector>

class ILaunchReporter;
class IRebootDecider;

// Exit codes of a successful run that needs a restart.
constexpr DWORD kExitSuccessRebootRequired = 3010;   // ERROR_SUCCESS_REBOOT_REQUIRED
constexpr DWORD kExitSuccessRebootInitiated = 1641;  // ERROR_SUCCESS_REBOOT_INITIATED

// Results of FileLauncher::LaunchWithReboot.
enum LaunchResult : int {
    kLaunchSucceeded = 0,
    kLaunchFailed = 1,
    kLaunchRebootDue = 2,  // whether the user accepted the restart or not
};

// One file to launch.
struct LaunchRecord {
    RcString path;           // a program or an .msi package
    RcString arguments;      // may hold references (ResolveFormatted)
    RcString workingFolder;  // kept for the owner
    int rebootMode = 0;      // 0 none, 1 after success, 2 after success when the decider agrees
    bool flag = false;       // kept for the owner
    DWORD exitCode = 0;      // exit code, or the start error; 0 until launched
    RcString name;           // reported name; a plain number names a string resource
    int rebootValue = 0;     // handed to the decider
};

class FileLauncher {
public:
    // The effects tests must not cause; they start as the real calls.
    struct Seams {
        bool (*isLocalSystemAccount)();
        bool (*shellExecuteAndWait)(const wchar_t* file, const wchar_t* parameters, DWORD* exitCode, bool hidden,
                                    const wchar_t* workingFolder);
        bool (*runProcessAndWait)(const wchar_t* applicationPath, const wchar_t* commandLine, DWORD* exitCode,
                                  DWORD creationFlags, bool noRedirection);
        void(WINAPI* sleep)(DWORD milliseconds);
        bool (*rebootMachine)();
    };
    static Seams& GetSeams();
    static Seams RealSeams();

    // reporter and decider are not owned and may be null.
    explicit FileLauncher(ILaunchReporter* reporter = nullptr, IRebootDecider* decider = nullptr);

    // Drops every record (the reboot flags stay).
    void Clear() { records_.clear(); }

    // Appends a record with exitCode 0; returns its index.
    size_t Add(const RcString& path, const RcString& arguments, const RcString& workingFolder, int rebootMode,
               bool flag, int rebootValue, const RcString& name);

    // Runs record index and waits for it (through the shell; directly when
    // running as the local system account). True for exit code 0 and for
    // the restart codes 3010 and 1641. False also for an index out of range.
    bool Launch(size_t index);

    // Launch, then the restart: due for rebootMode 1, for rebootMode 2 when
    // the decider agrees, and always after 3010 or 1641. Unless silent the
    // user is asked first (No postpones it); 1641 means the file already
    // started the restart, so nothing is asked or started again.
    // kLaunchFailed, kLaunchSucceeded or kLaunchRebootDue.
    int LaunchWithReboot(size_t index, bool silent);

    // The launch as the local system account: ".msi" files (any case)
    // through "[SystemFolder]msiexec.exe /i", other files directly; waits.
    // True when the process was started; exitCode gets its exit code or the
    // start error.
    bool LaunchDirect(const RcString& path, const RcString& arguments, DWORD* exitCode);

    // The command line LaunchDirect uses for path and expanded arguments, and
    // the program it starts (null: the command line's own).
    static RcString MakeDirectCommandLine(const RcString& path, const RcString& expandedArguments,
                                          RcString* program);

    const std::vector<LaunchRecord>& GetRecords() const { return records_; }
    DWORD GetLastLaunchError() const { return lastError_; }
    bool IsRebootPostponed() const { return rebootPostponed_; }
    bool IsRebootRequested() const { return rebootRequested_; }

private:
    ILaunchReporter* reporter_;
    std::vector<LaunchRecord> records_;
    DWORD lastError_ = 0;
    bool rebootPostponed_ = false;
    bool rebootRequested_ = false;
    IRebootDecider* decider_;
};

// Append value to text in decimal ("%d") and unsigned decimal ("%lu").
void AppendDecimal(RcString& text, int value);
void AppendUnsigned(RcString& text, DWORD value);
