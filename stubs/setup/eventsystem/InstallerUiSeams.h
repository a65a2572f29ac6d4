#pragma once
// The calls of the installer side that tests must not make for real: the
// wall clock, sleeping, the plain message box and starting a program (such as
// msiexec.exe, or the shell's handler of a link). They start as the real
// calls; tests swap them with ScopedInstallerUiSeams.
#include <windows.h>
#include <cstdint>

struct InstallerUiSeams {
    int64_t (*currentTime)();  // seconds since the epoch
    void(WINAPI* sleep)(DWORD milliseconds);
    int(WINAPI* messageBox)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
    // CreateProcessW.
    BOOL(WINAPI* createProcess)(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                                LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                                LPPROCESS_INFORMATION processInformation);
    // ShellExecuteW: opening a document or a URL with its handler.
    HINSTANCE(WINAPI* shellExecute)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                    INT show);
};

// The process-wide table.
InstallerUiSeams& GetInstallerUiSeams();
// The real calls.
InstallerUiSeams RealInstallerUiSeams();

// Installs a table for the scope and restores the previous one after it.
class ScopedInstallerUiSeams {
public:
    explicit ScopedInstallerUiSeams(const InstallerUiSeams& seams) : saved_(GetInstallerUiSeams()) {
        GetInstallerUiSeams() = seams;
    }
    ~ScopedInstallerUiSeams() { GetInstallerUiSeams() = saved_; }
    ScopedInstallerUiSeams(const ScopedInstallerUiSeams&) = delete;
    ScopedInstallerUiSeams& operator=(const ScopedInstallerUiSeams&) = delete;

private:
    InstallerUiSeams saved_;
};
