#pragma once
// The calls with which the UI process starts its execute process. Tests swap
// them (ScopedExecutePhaseSeams) to start a program of their choice, record
// the start or refuse an elevation; they start as the real calls.
#include <windows.h>
#include <shellapi.h>
#include <string>

struct ExecutePhaseSeams {
    // The program that runs the execute phase: this executable, long-path form.
    std::wstring (*executablePath)();
    BOOL(WINAPI* createProcess)(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                                LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                                LPPROCESS_INFORMATION processInformation);
    BOOL(WINAPI* shellExecuteEx)(SHELLEXECUTEINFOW* info);
    // Whether the system has UAC elevation (Windows Vista or later).
    bool (*elevationExists)();
};

// The process-wide table.
ExecutePhaseSeams& GetExecutePhaseSeams();
ExecutePhaseSeams RealExecutePhaseSeams();

class ScopedExecutePhaseSeams {
public:
    explicit ScopedExecutePhaseSeams(const ExecutePhaseSeams& seams) : saved_(GetExecutePhaseSeams()) {
        GetExecutePhaseSeams() = seams;
    }
    ~ScopedExecutePhaseSeams() { GetExecutePhaseSeams() = saved_; }
    ScopedExecutePhaseSeams(const ScopedExecutePhaseSeams&) = delete;
    ScopedExecutePhaseSeams& operator=(const ScopedExecutePhaseSeams&) = delete;

private:
    ExecutePhaseSeams saved_;
};
