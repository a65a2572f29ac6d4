#pragma once
// The system calls of the setup run that a test must not make for real:
// starting msiexec.exe or a copy of the setup, the drive-type question and
// the web-package probe. They start as the real calls; tests swap them with
// ScopedSetupLaunchSeams.
#include <windows.h>

struct SetupLaunchSeams {
    // CreateProcessW (no inherited handles, normal priority), then waits
    // without limit. exitCode: the process's exit code, or the system error
    // when it did not start. True when it started.
    bool (*runAndWait)(const wchar_t* application, wchar_t* commandLine, DWORD* exitCode);
    // CreateProcessW as above without waiting; both handles are closed. False
    // (with the last error set) when it did not start.
    bool (*startProcess)(const wchar_t* application, wchar_t* commandLine);
    UINT(WINAPI* getDriveType)(LPCWSTR root);
    // True when the URL answers with a status below 400.
    bool (*urlExists)(const wchar_t* url);
};

// The process-wide table.
SetupLaunchSeams& GetSetupLaunchSeams();
// The real calls.
SetupLaunchSeams RealSetupLaunchSeams();

// Installs a table for the scope and restores the previous one after it.
class ScopedSetupLaunchSeams {
public:
    explicit ScopedSetupLaunchSeams(const SetupLaunchSeams& seams) : saved_(GetSetupLaunchSeams()) {
        GetSetupLaunchSeams() = seams;
    }
    ~ScopedSetupLaunchSeams() { GetSetupLaunchSeams() = saved_; }
    ScopedSetupLaunchSeams(const ScopedSetupLaunchSeams&) = delete;
    ScopedSetupLaunchSeams& operator=(const ScopedSetupLaunchSeams&) = delete;

private:
    SetupLaunchSeams saved_;
};
