#pragma once
// The Windows Installer lookups of the prerequisite search. None throws; an
// unknown or malformed code is simply not found.
#include "platform/core/RcString.h"
#include <vector>

// Appends the "VersionString" of the installed product productCode.
void AppendProductVersion(const RcString& productCode, std::vector<RcString>& versions);
// Appends the "VersionString" of every installed product related to
// upgradeCode, in the installer's order.
void AppendRelatedProductVersions(const RcString& upgradeCode, std::vector<RcString>& versions);
// True when the component componentCode is installed locally or to run from
// its source.
bool IsComponentInstalled(const RcString& componentCode);
