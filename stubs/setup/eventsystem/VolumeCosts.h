#pragma once
// Disk space the session's components need, per volume. Computed from the
// component costs (MsiVerifyDiskSpace is not used: Wine's crashes).
#include "stubs/setup/eventsystem/VolumeInfo.h"
#include <windows.h>
#include <msi.h>
#include <map>
#include <string>
#include <vector>

// Lower-cased drive name to the summed cost of the components whose first
// cost drive it is, in 512-byte units.
std::map<std::wstring, int32_t> ComputeVolumeCosts(MSIHANDLE session);

// Appends { drive, sizes, cost, type } when the attributes select the drive's
// type; returns whether it was appended. drive has no trailing backslash.
bool AddVolume(const std::wstring& drive, uint32_t attributes, std::vector<VolumeInfo>& volumes, int32_t cost);
