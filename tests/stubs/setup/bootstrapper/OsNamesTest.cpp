/*
 * Checks how a Windows version record is turned into a detailed and a general system name, and how
 * those names decide whether a prerequisite applies. Hand-made version records cover systems the
 * tests do not run on, and one test compares the functions for the running system with names built
 * from its detected version. A separate test covers lists of language numbers, which are matched
 * by value instead of by name.
 */
#include "stubs/setup/bootstrapper/OsNames.h"

#include "stubs/setup/bootstrapper/SystemLanguage.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Sets isServer and productType together so the two cannot contradict each other. The is64
// argument ends up in isWow64, which is what selects the x64 or x86 ending of the names.
OsVersion MakeOs(DWORD major, DWORD minor, DWORD build, DWORD servicePack, bool server, bool is64) {
    OsVersion os(major, minor);
    os.build = build;
    os.servicePack = servicePack;
    os.isServer = server;
    os.productType = server ? VER_NT_SERVER : VER_NT_WORKSTATION;
    os.isWow64 = is64;
    return os;
}

// The detailed name may carry a release or service pack, while the general one leaves it out:
// "Windows 7 SP1 x86" against "Windows 7 x86".
struct NameCase {
    OsVersion os;
    const wchar_t* detailed;
    const wchar_t* general;
};

class OsNamesTest : public testing::TestWithParam<NameCase> {};

TEST_P(OsNamesTest, NamesTheSystem) {
    const NameCase& c = GetParam();
    const OsNames names(c.os);
    EXPECT_EQ(std::wstring(c.detailed), names.GetDetailedName().Std());
    EXPECT_EQ(std::wstring(c.general), names.GetGeneralName().Std());
}

// Named values keep the two neighbouring bool arguments of MakeOs from being swapped unnoticed.
constexpr bool kServer = true;
constexpr bool kWorkstation = false;
constexpr bool k64 = true;
constexpr bool k32 = false;

// All these releases share version 10.0, so the build number tells them apart: 14393 is version
// 1607 on a workstation and Server 2016 on a 64-bit server. A build without a known release, such
// as 19041, falls back to the general name, and a minor version other than 0 is not identified.
INSTANTIATE_TEST_SUITE_P(
    Windows10, OsNamesTest,
    testing::Values(
        NameCase{MakeOs(10, 0, 10240, 0, kWorkstation, k32), L"Windows 10 version 1507 x86", L"Windows 10 x86"},
        NameCase{MakeOs(10, 0, 10586, 0, kWorkstation, k64), L"Windows 10 version 1511 x64", L"Windows 10 x64"},
        NameCase{MakeOs(10, 0, 14393, 0, kWorkstation, k64), L"Windows 10 version 1607 x64", L"Windows 10 x64"},
        NameCase{MakeOs(10, 0, 14393, 0, kServer, k64), L"Windows Server 2016 x64", L"Windows Server x64"},
        NameCase{MakeOs(10, 0, 14393, 0, kServer, k32), L"Windows 10 version 1607 x86", L"Windows 10 x86"},
        NameCase{MakeOs(10, 0, 15063, 0, kWorkstation, k64), L"Windows 10 version 1703 x64", L"Windows 10 x64"},
        NameCase{MakeOs(10, 0, 16299, 0, kWorkstation, k64), L"Windows 10 version 1709 x64", L"Windows 10 x64"},
        NameCase{MakeOs(10, 0, 17134, 0, kWorkstation, k32), L"Windows 10 version 1803 x86", L"Windows 10 x86"},
        NameCase{MakeOs(10, 0, 17763, 0, kServer, k64), L"Windows Server 2019 x64", L"Windows Server x64"},
        NameCase{MakeOs(10, 0, 17763, 0, kWorkstation, k64), L"Windows 10 version 1809 x64", L"Windows 10 x64"},
        NameCase{MakeOs(10, 0, 18362, 0, kServer, k64), L"Windows 10 version 1903 x64", L"Windows Server x64"},
        NameCase{MakeOs(10, 0, 19041, 0, kWorkstation, k64), L"Windows 10 x64", L"Windows 10 x64"},
        NameCase{MakeOs(10, 0, 20348, 0, kServer, k64), L"Windows Server x64", L"Windows Server x64"},
        NameCase{MakeOs(10, 1, 0, 0, kWorkstation, k64), L"OsNotIdentified", L"OsNotIdentified"}));

// Service pack 0 is named RTM for Windows 7, Vista and Server 2008 R2. Server 2008 gives RTM for
// both 0 and 1, as it was first released at service pack 1 level. A number beyond the known ones
// is left out, so Windows 7 with service pack 3 becomes plain "Windows 7 x86".
INSTANTIATE_TEST_SUITE_P(
    Windows6, OsNamesTest,
    testing::Values(
        NameCase{MakeOs(6, 3, 9600, 0, kServer, k64), L"Windows Server 2012 R2 x64", L"Windows Server 2012 R2 x64"},
        NameCase{MakeOs(6, 3, 9600, 0, kWorkstation, k32), L"Windows 8.1 x86", L"Windows 8.1 x86"},
        NameCase{MakeOs(6, 2, 9200, 0, kServer, k64), L"Windows Server 2012 x64", L"Windows Server 2012 x64"},
        NameCase{MakeOs(6, 2, 9200, 0, kWorkstation, k64), L"Windows 8 x64", L"Windows 8 x64"},
        NameCase{MakeOs(6, 1, 7600, 0, kServer, k64), L"Windows Server 2008 R2 RTM x64", L"Windows Server 2008 R2 x64"},
        NameCase{MakeOs(6, 1, 7601, 1, kServer, k64), L"Windows Server 2008 R2 SP1 x64", L"Windows Server 2008 R2 x64"},
        NameCase{MakeOs(6, 1, 7601, 2, kServer, k64), L"Windows Server 2008 R2 x64", L"Windows Server 2008 R2 x64"},
        NameCase{MakeOs(6, 1, 7600, 0, kWorkstation, k64), L"Windows 7 RTM x64", L"Windows 7 x64"},
        NameCase{MakeOs(6, 1, 7601, 1, kWorkstation, k32), L"Windows 7 SP1 x86", L"Windows 7 x86"},
        NameCase{MakeOs(6, 1, 7601, 3, kWorkstation, k32), L"Windows 7 x86", L"Windows 7 x86"},
        NameCase{MakeOs(6, 0, 6000, 0, kWorkstation, k32), L"Windows Vista RTM x86", L"Windows Vista x86"},
        NameCase{MakeOs(6, 0, 6001, 1, kWorkstation, k64), L"Windows Vista SP1 x64", L"Windows Vista x64"},
        NameCase{MakeOs(6, 0, 6002, 2, kWorkstation, k32), L"Windows Vista SP2 x86", L"Windows Vista x86"},
        NameCase{MakeOs(6, 0, 6002, 3, kWorkstation, k32), L"Windows Vista x86", L"Windows Vista x86"},
        NameCase{MakeOs(6, 0, 6001, 0, kServer, k64), L"Windows Server 2008 RTM x64", L"Windows Server 2008 x64"},
        NameCase{MakeOs(6, 0, 6001, 1, kServer, k32), L"Windows Server 2008 RTM x86", L"Windows Server 2008 x86"},
        NameCase{MakeOs(6, 0, 6002, 2, kServer, k64), L"Windows Server 2008 SP2 x64", L"Windows Server 2008 x64"},
        NameCase{MakeOs(6, 0, 6002, 3, kServer, k32), L"Windows Server 2008 x86", L"Windows Server 2008 x86"},
        NameCase{MakeOs(6, 4, 0, 0, kWorkstation, k64), L"OsNotIdentified", L"OsNotIdentified"}));

// Version 5.2 belongs to both Server 2003 and 64-bit XP, so the server flag has to decide. Unlike
// the 6.x systems, service pack 0 adds no RTM here.
INSTANTIATE_TEST_SUITE_P(
    Windows5, OsNamesTest,
    testing::Values(
        NameCase{MakeOs(5, 2, 3790, 1, kServer, k64), L"Windows Server 2003 SP1 x64", L"Windows Server 2003 x64"},
        NameCase{MakeOs(5, 2, 3790, 2, kServer, k32), L"Windows Server 2003 SP2 x86", L"Windows Server 2003 x86"},
        NameCase{MakeOs(5, 2, 3790, 0, kServer, k32), L"Windows Server 2003 x86", L"Windows Server 2003 x86"},
        NameCase{MakeOs(5, 2, 3790, 1, kWorkstation, k64), L"Windows XP SP1 x64", L"Windows XP x64"},
        NameCase{MakeOs(5, 2, 3790, 2, kWorkstation, k64), L"Windows XP SP2 x64", L"Windows XP x64"},
        NameCase{MakeOs(5, 2, 3790, 0, kWorkstation, k64), L"Windows XP x64", L"Windows XP x64"},
        NameCase{MakeOs(5, 1, 2600, 3, kWorkstation, k32), L"Windows XP SP3 x86", L"Windows XP x86"},
        NameCase{MakeOs(5, 1, 2600, 1, kWorkstation, k32), L"Windows XP SP1 x86", L"Windows XP x86"},
        NameCase{MakeOs(5, 1, 2600, 0, kWorkstation, k32), L"Windows XP x86", L"Windows XP x86"},
        NameCase{MakeOs(5, 0, 2195, 4, kWorkstation, k32), L"OsNotIdentified", L"OsNotIdentified"},
        NameCase{MakeOs(0, 0, 0, 0, kWorkstation, k32), L"OsNotIdentified", L"OsNotIdentified"}));

// The lists name the systems a prerequisite does not apply to, so a match gives false and empty
// lists give true. A 32-bit system is checked against the first list and a 64-bit one against the
// second; a match in the other list has no effect.
TEST(OsNames, PrerequisiteAppliesToOs) {
    // These texts count as a whole and exclude all systems of their bitness. They are not split
    // into names, which is why even the unidentified 64-bit system below is excluded by kAll64.
    const wchar_t* const kAll64 = L"Windows XP/Vista/Windows 7/Windows 8 x64/Windows 8.1 x64/Windows 10 x64";
    const wchar_t* const kAll32 =
        L"Windows 9x/ME/NT/2000/XP/Vista/Windows 7/Windows 8 x86/Windows 8.1 x86/Windows 10 x86";
    const OsVersion win10x64 = MakeOs(10, 0, 19041, 0, kWorkstation, k64);
    const OsVersion win7x86 = MakeOs(6, 1, 7601, 1, kWorkstation, k32);
    const OsVersion unknown64 = MakeOs(11, 0, 0, 0, kWorkstation, k64);
    // Either name may match: Windows 7 SP1 is excluded by "Windows 7 SP1 x86" and by "Windows 7
    // x86". Items are separated by a comma and a blank, so "Windows 8.1 x64,Windows 10 x64" is one
    // item that matches nothing. Case counts too, and a trailing separator does no harm.
    struct Case {
        const OsVersion* os;
        const wchar_t* list32;
        const wchar_t* list64;
        bool applies;
    } cases[] = {
        {&win10x64, L"", L"Windows 10 x64, Windows 8.1 x64", false},
        {&win10x64, L"", L"Windows 10 version 1903 x64", true},
        {&win10x64, L"Windows 10 x64", L"", true},
        {&win10x64, L"", L"Windows 8.1 x64, Windows 10 x64, ", false},
        {&win10x64, L"", L"Windows 8.1 x64,Windows 10 x64", true},
        {&win10x64, L"", L"windows 10 x64", true},
        {&win10x64, L"", L"", true},
        {&win7x86, L"Windows 7 SP1 x86", L"", false},
        {&win7x86, L"Windows XP x86, Windows 7 x86", L"", false},
        {&win7x86, L"", L"Windows 7 SP1 x86", true},
        {&win7x86, kAll32, L"", false},
        {&win7x86, kAll64, L"", true},
        {&unknown64, L"", kAll64, false},
        {&unknown64, L"", L"OsNotIdentified", false},
    };
    for (const Case& c : cases) {
        const OsNames names(*c.os);
        EXPECT_EQ(c.applies, names.PrerequisiteAppliesToOs(c.list32, c.list64))
            << names.GetDetailedName().Std().c_str() << " / " << c.list32 << " / " << c.list64;
    }
}

TEST(OsNames, RunningSystemIsNamedFromItsDetectedVersion) {
    // The machine's version is not known in advance, so the expected names are built from the same
    // detection instead of being written out.
    const OsNames expected(DetectOsVersion());
    EXPECT_EQ(expected.GetDetailedName().Std(), GetOsDetailedName().Std());
    EXPECT_EQ(expected.GetGeneralName().Std(), GetOsGeneralName().Std());
    // Passing the name in both lists makes the result false whichever bitness the machine has.
    EXPECT_FALSE(PrerequisiteAppliesToOs(GetOsGeneralName(), GetOsGeneralName()));
}

TEST(SystemLanguage, ListedLanguages) {
    // An empty list accepts any language. Each number must end with ';' to count, so "1033;1031"
    // lists 1033 alone. Leading blanks are skipped, and 66567 matches because 65536 + 1031 keeps
    // 1031 in its low 16 bits.
    struct Case {
        const wchar_t* list;
        LANGID language;
        bool listed;
    } cases[] = {
        {L"", 1031, true},
        {L"1033;1031;", 1031, true},
        {L"1033;1031", 1033, true},
        {L"1033;1031", 1031, false},  // text after the last ';' is not read
        {L"1033;", 1031, false},
        {L" 1031;", 1031, true},
        {L"66567;", 1031, true},  // compared as 16-bit values
        {L"x;;", 1031, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.listed, IsLanguageListed(c.list, c.language)) << c.list << " / " << c.language;

    // The ';' is required here as well, since a number without it would not be read.
    const std::wstring system = std::to_wstring(GetSystemDefaultLangID()) + L";";
    EXPECT_TRUE(IsSystemLanguageListed(system.c_str()));
    EXPECT_FALSE(IsSystemLanguageListed(L"0;"));
}

}  // namespace
