#pragma once
// One volume listed by MsiDbSupport::GetVolumes.
#include <cstdint>
#include <string>

struct VolumeInfo {
    std::wstring name;        // drive without trailing backslash, e.g. "C:"
    uint64_t totalBytes = 0;  // 0 when the free-space query failed
    uint64_t freeBytes = 0;   // available to the caller
    int32_t cost = 0;         // summed component cost, 512-byte units
    int32_t driveType = 0;    // GetDriveTypeW value
};

// Volume-control attribute bits that select drive types.
enum VolumeAttributes : uint32_t {
    VolumeRemovable = 0x10000,
    VolumeFixed = 0x20000,
    VolumeRemote = 0x40000,
    VolumeCdRom = 0x80000,
    VolumeRamDisk = 0x100000,
    VolumeFloppy = 0x200000,
};
