#pragma once
// Starting programs and files and waiting for them. Both runners wait without
// a time limit when an exit code is asked for. Neither throws.
#include <windows.h>

// Starts applicationPath (null or empty: the command line's program, which an
// unquoted command line ends at its first blank) with
// commandLine (null or empty: none), no inherited handles, creationFlags, the
// caller's environment and folder; with noRedirection, file-system redirection
// is off while the process starts. With exitCode: waits for the process and
// stores its exit code, or on failure the system's last error.
// True when the process was started.
bool RunProcessAndWait(const wchar_t* applicationPath, const wchar_t* commandLine, DWORD* exitCode,
                       DWORD creationFlags, bool noRedirection);

// Opens file through the shell with the verb "open", without error boxes.
// A leading "\\?\" is removed from the file and the working folder; an empty
// working folder means the file's own folder. Shown hidden or normally. With
// exitCode: waits for the started process (when the shell gave one) and stores
// its exit code, or on failure the system's last error.
// True when the file was opened.
bool ShellExecuteAndWait(const wchar_t* file, const wchar_t* parameters, DWORD* exitCode, bool hidden,
                         const wchar_t* workingFolder);
