#pragma once
// Starts a program, waits for it and reads its full 32-bit exit code (the
// Linux shell sees only the low 8 bits of a Wine process's code).
#include <windows.h>
#include <string>

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    DWORD exitCode = 0;
};

// Runs "program" with the command-line text args (without the program name),
// in the given working folder (empty: the current one). A run that outlives
// the time-out is terminated and reported as timedOut.
ProcessResult RunProcess(const std::wstring& program, const std::wstring& args,
                         DWORD timeoutMs = 60000, const std::wstring& workingDir = std::wstring());
