/*
 * Maps an OsVersion to the two strings that prerequisite lists use for a system, and decides from
 * them whether a prerequisite applies. Both name functions test major, minor, server flag and
 * platform in the same order. The detailed one adds a service pack or Windows 10 release, and
 * without one its result mostly equals the general name. A constructed OsNames keeps both strings
 * and the platform flag, and the free functions at the end ask one shared instance for the running
 * system.
 */
#include "stubs/setup/bootstrapper/OsNames.h"

#include "platform/core/StringUtil.h"

#include <vector>

namespace {

const wchar_t kNotIdentified[] = L"OsNotIdentified";
// The complete lists are compared as whole strings and never split: their separator is "/", not
// the ", " of ordinary lists. They must therefore match the stored setting character for
// character.
const wchar_t kComplete64[] = L"Windows XP/Vista/Windows 7/Windows 8 x64/Windows 8.1 x64/Windows 10 x64";
const wchar_t kComplete32[] =
    L"Windows 9x/ME/NT/2000/XP/Vista/Windows 7/Windows 8 x86/Windows 8.1 x86/Windows 10 x86";

struct Windows10Release {
    DWORD build;
    const wchar_t* version;
    const wchar_t* server64Name;  // null: the server shares the workstation's name
};

// Rows are matched by exact build, not by range, so a build between or after these falls through
// to the name without a release.
const Windows10Release kWindows10Releases[] = {
    {10240, L"1507", nullptr}, {10586, L"1511", nullptr}, {14393, L"1607", L"Windows Server 2016 x64"},
    {15063, L"1703", nullptr}, {16299, L"1709", nullptr}, {17134, L"1803", nullptr},
    {17763, L"1809", L"Windows Server 2019 x64"},         {18362, L"1903", nullptr},
};

// "RTM", "SP1" ... for the service packs a table row names, else nothing.
RcString ServicePackPart(DWORD servicePack, DWORD lowest, DWORD highest, bool rtmForZero) {
    // The part ends in a space because callers append the platform directly: "Windows 7 " + "SP1 "
    // + "x64". An empty part still leaves correct spacing.
    if (servicePack == 0 && rtmForZero)
        return L"RTM ";
    // A pack outside the range is dropped rather than reported: on Vista (1 to 2) pack 3 gives
    // "Windows Vista x86".
    if (servicePack >= lowest && servicePack <= highest && servicePack != 0)
        return RcString(StringUtil::Format(L"SP%u ", servicePack));
    return RcString();
}

}  // namespace

OsNames::OsNames(const OsVersion& os)
    : detailed_(DetailedNameOf(os)), general_(GeneralNameOf(os)), is64BitWindows_(os.isWow64) {}

const OsNames& OsNames::ForRunningSystem() {
    // A function-local static is initialised once, even with concurrent first callers, so later
    // calls do not detect the version again.
    static const OsNames names(DetectOsVersion());
    return names;
}

RcString OsNames::DetailedNameOf(const OsVersion& os) {
    const bool is64 = os.isWow64;
    // From 6.1 on, a server name needs both flags, so a 32-bit server gets the workstation name.
    // Versions 6.0 and 5.2 test isServer alone, as those servers also exist for x86.
    const bool server64 = os.isServer && is64;
    const RcString arch = is64 ? L"x64" : L"x86";
    const DWORD sp = os.servicePack;

    if (os.major == 10 && os.minor == 0) {
        for (const Windows10Release& release : kWindows10Releases) {
            if (release.build != os.build)
                continue;
            // Build 17763 gives "Windows Server 2019 x64" on a 64-bit server and "Windows 10
            // version 1809 x64" on a workstation.
            if (server64 && release.server64Name)
                return release.server64Name;
            return RcString(L"Windows 10 version ") + release.version + L" " + arch;
        }
        // For a build without a row, such as 19041, this equals the general name.
        return server64 ? RcString(L"Windows Server x64") : L"Windows 10 " + arch;
    }
    if (os.major == 6 && os.minor == 3)
        return server64 ? RcString(L"Windows Server 2012 R2 x64") : L"Windows 8.1 " + arch;
    if (os.major == 6 && os.minor == 2)
        return server64 ? RcString(L"Windows Server 2012 x64") : L"Windows 8 " + arch;
    if (os.major == 6 && os.minor == 1) {
        const RcString pack = ServicePackPart(sp, 1, 1, true);
        return server64 ? L"Windows Server 2008 R2 " + pack + L"x64" : L"Windows 7 " + pack + arch;
    }
    if (os.major == 6 && os.minor == 0) {
        // Server 2008 was first released at service pack level 1, so 0 and 1 both count as RTM and
        // 2 is the first pack named.
        if (os.isServer)
            return L"Windows Server 2008 " + (sp <= 1 ? RcString(L"RTM ") : ServicePackPart(sp, 2, 2, false)) + arch;
        return L"Windows Vista " + ServicePackPart(sp, 1, 2, true) + arch;
    }
    if (os.major == 5 && os.minor == 2) {
        if (os.isServer)
            return L"Windows Server 2003 " + ServicePackPart(sp, 1, 2, false) + arch;
        // The workstation edition with version 5.2 is the 64-bit XP, hence the fixed "x64" here
        // and "x86" for 5.1.
        return L"Windows XP " + ServicePackPart(sp, 1, 2, false) + L"x64";
    }
    if (os.major == 5 && os.minor == 1)
        return L"Windows XP " + ServicePackPart(sp, 1, 3, false) + L"x86";
    return kNotIdentified;
}

RcString OsNames::GeneralNameOf(const OsVersion& os) {
    const bool is64 = os.isWow64;
    const bool server64 = os.isServer && is64;
    const RcString arch = is64 ? L"x64" : L"x86";

    if (os.major == 10 && os.minor == 0)
        return server64 ? RcString(L"Windows Server x64") : L"Windows 10 " + arch;
    if (os.major == 6 && os.minor == 3)
        return server64 ? RcString(L"Windows Server 2012 R2 x64") : L"Windows 8.1 " + arch;
    if (os.major == 6 && os.minor == 2)
        return server64 ? RcString(L"Windows Server 2012 x64") : L"Windows 8 " + arch;
    if (os.major == 6 && os.minor == 1)
        return server64 ? RcString(L"Windows Server 2008 R2 x64") : L"Windows 7 " + arch;
    if (os.major == 6 && os.minor == 0)
        return (os.isServer ? L"Windows Server 2008 " : L"Windows Vista ") + arch;
    if (os.major == 5 && os.minor == 2)
        return os.isServer ? L"Windows Server 2003 " + arch : RcString(L"Windows XP x64");
    if (os.major == 5 && os.minor == 1)
        return L"Windows XP x86";
    return kNotIdentified;
}

// The lists name the systems that do not need the prerequisite, so a match means false.
bool OsNames::PrerequisiteAppliesToOs(const RcString& list32, const RcString& list64) const {
    const RcString& list = is64BitWindows_ ? list64 : list32;
    if (list == (is64BitWindows_ ? kComplete64 : kComplete32))
        return false;
    for (const RcString& name : SplitCString(list, L", ")) {
        // Either name is enough: "Windows 7 x64" in the list covers every service pack, "Windows 7
        // SP1 x64" just that one.
        if (name == detailed_ || name == general_)
            return false;
    }
    return true;
}

RcString GetOsDetailedName() { return OsNames::ForRunningSystem().GetDetailedName(); }

RcString GetOsGeneralName() { return OsNames::ForRunningSystem().GetGeneralName(); }

bool PrerequisiteAppliesToOs(const RcString& list32, const RcString& list64) {
    return OsNames::ForRunningSystem().PrerequisiteAppliesToOs(list32, list64);
}
