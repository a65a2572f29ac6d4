#pragma once
#include <windows.h>

// Loads a library by file name from the System32 folder only.
// Returns the module, or null when the folder cannot be read, is longer than
// 260 characters, or the load fails. Never throws.
HMODULE LoadSystemLibrary(const wchar_t* name);
