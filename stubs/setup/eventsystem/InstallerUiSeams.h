#pragma once
// The calls of the installer-side user interface that tests must not make for
// real: the wall clock, sleeping and the plain message box. They start as the
// real calls; tests swap them with ScopedInstallerUiSeams.
#include <windows.h>
#include <cstdint>

struct InstallerUiSeams {
    int64_t (*currentTime)();  // seconds since the epoch
    void(WINAPI* sleep)(DWORD milliseconds);
    int(WINAPI* messageBox)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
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
