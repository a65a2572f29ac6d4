#pragma once
#include <windows.h>

// Told after each launch of the file launcher.
class ILaunchReporter {
public:
    virtual ~ILaunchReporter() = default;
    // name: the record's name in the ANSI code page; exitCode: the file's exit
    // code, or the error code when it could not be started.
    virtual void OnLaunched(const char* name, DWORD exitCode) = 0;
};
