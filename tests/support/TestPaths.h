#pragma once
// Folders and programs of the build, for tests that start them.
#include <string>

// The build folder as a Windows path (from TW_BINDIR); empty when unset.
std::wstring BuildDir();
// The source folder as a Windows path (from TW_SRCDIR); empty when unset.
std::wstring SourceDir();
// A path below the build folder, such as L"setup.exe" or L"tools\\decoy.dll".
std::wstring BuildFile(const std::wstring& relative);
