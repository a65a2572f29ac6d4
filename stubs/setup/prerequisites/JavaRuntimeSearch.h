#pragma once
// Finding a program of an installed or shipped Java runtime.
#include "platform/core/VersionNumber.h"
#include <string>
#include <vector>

// Appends the "JavaHome" folders of the runtimes registered under
// HKLM\Software\JavaSoft\Java Runtime Environment whose version (the subkey
// name read as a VersionNumber: "1.8.0_301" is 1.8.0.301) is at least
// minimum, keeping the list newest first (equal versions in enumeration
// order). view64 reads the 64-bit registry view. A key that cannot be read
// adds nothing.
void EnumerateJavaHomes(const VersionNumber& minimum, bool view64, std::vector<std::wstring>& homes);

// The path of <runtime>\bin\<name>: in the first local runtime folder, then
// the second, when the file is there; then in the newest registered runtime
// (version >= minimum) that has it; then, untested, in the newest runtime of
// the 64-bit view. Empty when none applies. Empty folders are not tried.
std::wstring FindJreTool(const std::wstring& name, const std::wstring& minimum, const std::wstring& firstLocal,
                         const std::wstring& secondLocal);
