#pragma once
// Worker threads that start with the structured-exception translator (and,
// once per process, the unhandled-exception filter) installed.
#include <windows.h>

using ThreadRoutine = DWORD(WINAPI*)(void* argument);

// The heap record handed to ThreadStartRoutine (allocated with new).
struct ThreadStartParams {
    ThreadRoutine routine;
    void* argument;
};

// The CreateThread start routine: takes over and deletes params, installs the
// translator and the filter, and returns the routine's result.
DWORD WINAPI ThreadStartRoutine(void* params);

// A new running thread for routine(argument); the caller owns the handle.
// Null when the thread could not be created (GetLastError tells why).
HANDLE StartThread(ThreadRoutine routine, void* argument);
