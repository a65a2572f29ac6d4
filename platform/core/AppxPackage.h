#pragma once
#include "platform/core/RcString.h"
#include "platform/core/VersionNumber.h"
#include <windows.h>

// Asks the system for the folder of an installed app package. architecture is
// "x86", "x64" or "neutral" (any other text counts as x86); publisher and
// resourceId may be empty. Returns the system's result code (0: result holds
// the folder), or 1 when the system has no package-path function.
LONG GetAppxPackagePath(const wchar_t* name, const VersionNumber& version, const wchar_t* architecture,
                        const wchar_t* publisher, const wchar_t* resourceId, const wchar_t* publisherId,
                        RcString& result);

// The architecture code of the package identity for an architecture text:
// 0 for "x86" and unknown texts, 9 for "x64", 11 for "neutral" (any case).
UINT32 GetAppxArchitectureCode(const wchar_t* architecture);
