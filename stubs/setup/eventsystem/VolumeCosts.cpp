/*
 * Sums the disk cost of the session's components per drive, and builds volume entries that carry
 * such a cost. The two functions do not call each other: the caller passes the cost for a drive to
 * AddVolume. Cost keys are lower case, so a lookup must use the lower-case drive name.
 */
#include "stubs/setup/eventsystem/VolumeCosts.h"

#include <msiquery.h>

#include "platform/core/PathUtil.h"
#include "platform/core/StringUtil.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"

std::map<std::wstring, int32_t> ComputeVolumeCosts(MSIHANDLE session) {
    static const wchar_t* const kColumns[] = {L"Component", nullptr};
    std::map<std::wstring, int32_t> costs;
    MsiTableReader reader(session);
    if (!reader.Query(L"Component", kColumns, nullptr, nullptr)) return costs;
    for (const MsiTableRow& row : reader.GetRows()) {
        const std::wstring& component = row.GetValue(L"Component");
        INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
        INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
        // A failed query counts as unknown on both sides, which makes the check below skip the
        // component.
        if (MsiGetComponentStateW(session, component.c_str(), &installed, &action) != ERROR_SUCCESS) {
            installed = INSTALLSTATE_UNKNOWN;
            action = INSTALLSTATE_UNKNOWN;
        }
        // The requested state wins. Without one the component stays as it is, so an installed
        // local one is costed as local, while an absent one becomes unknown and is skipped.
        INSTALLSTATE state = action;
        if (action == INSTALLSTATE_UNKNOWN) state = installed == INSTALLSTATE_ABSENT ? INSTALLSTATE_UNKNOWN : installed;
        // Nothing to install and nothing installed costs nothing; Wine's
        // MsiEnumComponentCostsW would give the full size for it.
        if (state == INSTALLSTATE_UNKNOWN ||
            (state == INSTALLSTATE_ABSENT && installed != INSTALLSTATE_LOCAL && installed != INSTALLSTATE_SOURCE))
            continue;

        wchar_t drive[100] = {};
        DWORD driveLength = 100;
        INT cost = 0;
        INT tempCost = 0;
        // Only the first drive of each component counts.
        const UINT rc = MsiEnumComponentCostsW(session, component.c_str(), 0, state, drive, &driveLength, &cost,
                                               &tempCost);
        if (rc == ERROR_NO_MORE_ITEMS) continue;
        if (rc != ERROR_SUCCESS) continue;
        // Lower case merges "C:" and "c:" into one entry. The temporary cost counts only when the
        // final cost is 0: costs of 100 and of 0 with 40 temporary add up to 140.
        costs[StringUtil::ToLower(drive)] += cost != 0 ? cost : tempCost;
    }
    return costs;
}

// Drive types without a case, such as an unknown type or a missing root, are refused whatever the
// attributes; a refusal leaves the list untouched.
bool AddVolume(const std::wstring& drive, uint32_t attributes, std::vector<VolumeInfo>& volumes, int32_t cost) {
    const std::wstring root = PathUtil::AddLongPathPrefix(drive + L"\\");
    const UINT type = GetDriveTypeW(root.c_str());
    bool accepted = false;
    switch (type) {
    case DRIVE_REMOVABLE: accepted = (attributes & (VolumeRemovable | VolumeFloppy)) != 0; break;
    case DRIVE_FIXED: accepted = (attributes & VolumeFixed) != 0; break;
    case DRIVE_REMOTE: accepted = (attributes & VolumeRemote) != 0; break;
    case DRIVE_CDROM: accepted = (attributes & VolumeCdRom) != 0; break;
    case DRIVE_RAMDISK: accepted = (attributes & VolumeRamDisk) != 0; break;
    default: break;
    }
    if (!accepted) return false;
    ULARGE_INTEGER freeToCaller = {};
    ULARGE_INTEGER total = {};
    // A drive whose space cannot be read, such as one without a medium, is still listed, with both
    // sizes 0.
    if (!GetDiskFreeSpaceExW(root.c_str(), &freeToCaller, &total, nullptr)) {
        freeToCaller.QuadPart = 0;
        total.QuadPart = 0;
    }
    VolumeInfo info;
    info.name = drive;
    info.totalBytes = total.QuadPart;
    info.freeBytes = freeToCaller.QuadPart;
    info.cost = cost;
    info.driveType = static_cast<int32_t>(type);
    volumes.push_back(info);
    return true;
}
