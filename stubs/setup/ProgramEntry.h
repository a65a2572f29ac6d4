#pragma once
#include <windows.h>

// Runs the whole program on the main thread for the command line that Windows
// passed (without the program name) and returns the process exit code.
int RunProgram(const wchar_t* commandLine);
