#pragma once
// Readers of the version resources of files and libraries. None throws.
#include "platform/core/RcString.h"
#include <windows.h>

// Reads the fixed file version of filePath (through VersionQueryFile).
// Returns 0 on success and stores the most and least significant 32 bits in
// the outputs given (left unchanged when the resource has no fixed part);
// otherwise the Win32 error code (also for a file without a version resource).
DWORD GetFileVersion(const wchar_t* filePath, DWORD* versionMs, DWORD* versionLs);

// The major and minor version of a library loaded by name: from its
// DllGetVersion export when it has one, otherwise the upper word of its file
// version as major and 0 as minor. False when it cannot be loaded or read.
bool GetDllVersion(const wchar_t* libraryName, DWORD* major, DWORD* minor);

// text holds a file path. When the file's version resource names a product
// ("ProductName" in its first translation; 1033/1250 without a translation
// table), text becomes that name and the result is true; otherwise text keeps
// the path and the result is false.
bool GetFileProductName(RcString& text);

// The major and minor version of the system folder's wininet.dll; false when
// its file version cannot be read.
bool GetWinInetVersion(DWORD* major, DWORD* minor);
