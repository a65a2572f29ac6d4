/*
 * Runs the version reader on registry layouts built in scratch keys, then checks the comparisons
 * and the detected record of the running system. A layout writes values below a scratch root,
 * ReadOsVersion fills an OsVersion from that root, and the fields are compared with the row.
 * Values a layout leaves out show up as the defaults the reader must keep. The last test reads the
 * real system instead, so its expected values come from the kernel at run time.
 */
#include "platform/core/OsVersion.h"
#include "tests/support/ScratchRegistryKey.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

const wchar_t kVersionKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion";
const wchar_t kOptionsKey[] = L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

// A text with NULs inside, from a literal.
template <size_t N>
std::wstring Items(const wchar_t (&text)[N]) {
    // N counts the literal's own closing NUL, which is left off; building from the pointer alone
    // would stop at the first inner NUL and lose the later items.
    return std::wstring(text, N - 1);
}

void SetSuites(const ScratchRegistryKey& root, const std::wstring& nulSeparated) {
    // REG_MULTI_SZ ends each item with a NUL and the list with one more, and the callers pass
    // neither. "Personal" thus becomes 10 characters, stored as 20 bytes because the registry size
    // counts bytes.
    std::wstring data = nulSeparated + L'\0' + L'\0';
    root.SetRaw(kOptionsKey, L"ProductSuite", REG_MULTI_SZ, data.c_str(),
                static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

TEST(OsVersion, ReadFromRegistryLayouts) {
    struct Case {
        const char* what;
        std::function<void(const ScratchRegistryKey&)> layout;
        DWORD major, minor, build, servicePack, releaseId;
        const wchar_t* csdText;
        WORD productType, suiteMask;
        bool isServer;
    };
    const Case cases[] = {
        {"Windows 10: the numbers win over the frozen version text",
         [](const ScratchRegistryKey& r) {
             r.SetDword(kVersionKey, L"CurrentMajorVersionNumber", 10);
             r.SetDword(kVersionKey, L"CurrentMinorVersionNumber", 0);
             // Must lose to the numbers above: if this text were used, the result would be 6.3 and
             // not 10.0.
             r.SetString(kVersionKey, L"CurrentVersion", L"6.3");
             r.SetString(kVersionKey, L"CurrentBuildNumber", L"19045");
             r.SetString(kVersionKey, L"ReleaseId", L"2009");
             r.SetString(kOptionsKey, L"ProductType", L"WinNT");
             SetSuites(r, std::wstring(L"Terminal Server"));
         },
         10, 0, 19045, 0, 2009, L"", 1, kSuiteTerminalServer, false},
        {"what winecfg /v win10 writes",
         [](const ScratchRegistryKey& r) {
             r.SetDword(kVersionKey, L"CurrentMajorVersionNumber", 10);
             r.SetDword(kVersionKey, L"CurrentMinorVersionNumber", 0);
             r.SetString(kVersionKey, L"CurrentVersion", L"10.0");
             r.SetString(kVersionKey, L"CurrentBuildNumber", L"18362");
             r.SetString(kVersionKey, L"CSDVersion", L"");
         },
         10, 0, 18362, 0, 1507, L"", 1, 0, false},
        {"Windows 8.1 has only the version text",
         [](const ScratchRegistryKey& r) {
             r.SetString(kVersionKey, L"CurrentVersion", L"6.3");
             r.SetString(kVersionKey, L"CurrentBuildNumber", L"9600");
         },
         6, 3, 9600, 0, 1507, L"", 1, 0, false},
        {"a major number 0 falls back to the text",
         [](const ScratchRegistryKey& r) {
             // Zero counts as no number, so the text "6.1" supplies both parts.
             r.SetDword(kVersionKey, L"CurrentMajorVersionNumber", 0);
             r.SetString(kVersionKey, L"CurrentVersion", L"6.1");
             r.SetString(kVersionKey, L"CurrentBuildNumber", L"7601");
             // The service pack number is the final digit of this text, here 1.
             r.SetString(kVersionKey, L"CSDVersion", L"Service Pack 1");
         },
         6, 1, 7601, 1, 1507, L"Service Pack 1", 1, 0, false},
        {"server with suites; unknown and differently cased names add nothing",
         [](const ScratchRegistryKey& r) {
             r.SetString(kVersionKey, L"CurrentVersion", L"6.0");
             r.SetString(kVersionKey, L"CurrentBuildNumber", L"6002");
             r.SetString(kVersionKey, L"CSDVersion", L"Service Pack 2");
             r.SetString(kOptionsKey, L"ProductType", L"ServerNT");
             // Names match by exact case, so "datacenter" does not set kSuiteDataCenter.
             SetSuites(r, Items(L"Enterprise\0Terminal Server\0Unknown\0datacenter"));
         },
         6, 0, 6002, 2, 1507, L"Service Pack 2", 3, kSuiteEnterprise | kSuiteTerminalServer, true},
        {"domain controller",
         [](const ScratchRegistryKey& r) {
             r.SetString(kVersionKey, L"CurrentVersion", L"5.2");
             // A domain controller has product type 2 and still counts as a server, like type 3.
             r.SetString(kOptionsKey, L"ProductType", L"LanmanNT");
             SetSuites(r, Items(L"Small Business(Restricted)\0DataCenter\0Blade"));
         },
         5, 2, 0, 0, 1507, L"", 2, kSuiteSmallBusinessRestricted | kSuiteDataCenter | kSuiteBlade, true},
        {"XP home; a service-pack text without a final digit names none",
         [](const ScratchRegistryKey& r) {
             r.SetString(kVersionKey, L"CurrentVersion", L"5.1");
             r.SetString(kVersionKey, L"CurrentBuildNumber", L"2600");
             // Ends in a letter, so servicePack stays 0 while csdText keeps the whole text.
             r.SetString(kVersionKey, L"CSDVersion", L"Service Pack 3a");
             r.SetString(kOptionsKey, L"ProductType", L"WinNT");
             SetSuites(r, std::wstring(L"Personal"));
         },
         5, 1, 2600, 0, 1507, L"Service Pack 3a", 1, kSuitePersonal, false},
        {"a version text of another length is ignored",
         [](const ScratchRegistryKey& r) { r.SetString(kVersionKey, L"CurrentVersion", L"10.0"); }, 0, 0, 0, 0,
         1507, L"", 1, 0, false},
    };
    for (const Case& c : cases) {
        // A new root for each case keeps the values of an earlier layout out of the later ones;
        // some layouts write no "CSDVersion", and an old one would otherwise linger.
        ScratchRegistryKey root;
        c.layout(root);
        OsVersion os;
        EXPECT_TRUE(ReadOsVersion(root.Get(), os)) << c.what;
        EXPECT_EQ(c.major, os.major) << c.what;
        EXPECT_EQ(c.minor, os.minor) << c.what;
        EXPECT_EQ(c.build, os.build) << c.what;
        EXPECT_EQ(c.servicePack, os.servicePack) << c.what;
        EXPECT_EQ(c.releaseId, os.releaseId) << c.what;
        EXPECT_STREQ(c.csdText, os.csdText) << c.what;
        EXPECT_EQ(c.productType, os.productType) << c.what;
        EXPECT_EQ(c.suiteMask, os.suiteMask) << c.what;
        EXPECT_EQ(c.isServer, os.isServer) << c.what;
    }
}

TEST(OsVersion, LongServicePackTextIsCutAndMissingKeyKeepsDefaults) {
    ScratchRegistryKey root;
    // These are 128 characters, one more than csdText keeps beside its NUL. The digit is taken
    // from the cut text, so the lost 5 leaves 4 as the service pack.
    root.SetString(kVersionKey, L"CSDVersion", std::wstring(126, L'x') + L"45");
    OsVersion os;
    ASSERT_TRUE(ReadOsVersion(root.Get(), os));
    EXPECT_EQ(std::wstring(126, L'x') + L"4", std::wstring(os.csdText));
    EXPECT_EQ(4u, os.servicePack);

    ScratchRegistryKey empty;
    // Numbers other than the defaults show that a failed read leaves the constructor's values
    // alone rather than resetting them.
    OsVersion defaults(6, 1);
    EXPECT_FALSE(ReadOsVersion(empty.Get(), defaults));
    EXPECT_EQ(6u, defaults.major);
    EXPECT_EQ(1u, defaults.minor);
    EXPECT_EQ(1507u, defaults.releaseId);
    EXPECT_EQ(1, defaults.productType);
}

TEST(OsVersion, VersionTests) {
    // xp holds for 5.1 and 5.2 alone, while the other three flags have a lower bound and no upper
    // one, so 11.0 passes all of them.
    struct Case {
        DWORD major, minor, servicePack, build;
        bool xp, vista, seven, ten;
    };
    const Case cases[] = {
        {5, 0, 4, 2195, false, false, false, false},
        {5, 1, 3, 2600, true, false, false, false},
        {5, 2, 2, 3790, true, false, false, false},
        {6, 0, 0, 0, false, true, false, false},
        {6, 0, 2, 6002, false, true, false, false},  // a service pack never makes 6.0 into 6.1
        {6, 1, 0, 7600, false, true, true, false},
        {6, 3, 0, 9600, false, true, true, false},
        {10, 0, 0, 19045, false, true, true, true},
        {11, 0, 0, 0, false, true, true, true},
    };
    for (const Case& c : cases) {
        OsVersion os(c.major, c.minor);
        os.servicePack = c.servicePack;
        os.build = c.build;
        std::string label = std::to_string(c.major) + "." + std::to_string(c.minor) + " SP" +
                            std::to_string(c.servicePack);
        EXPECT_EQ(c.xp, IsWindowsXp(os)) << label;
        EXPECT_EQ(c.vista, IsWindowsVistaOrLater(os)) << label;
        EXPECT_EQ(c.seven, IsWindows7OrLater(os)) << label;
        EXPECT_EQ(c.ten, IsWindows10OrLater(os)) << label;
    }
    // The versions are equal, so the later fields decide: b's much higher build must not outweigh
    // a's service pack.
    OsVersion a(6, 1), b(6, 1);
    a.servicePack = 1;
    b.build = 9999;
    EXPECT_GT(CompareOsVersion(a, b), 0);  // the service pack counts before the build
}

// The record read from the registry agrees with what the kernel reports for
// the running system (Wine's global version setting changes both).
TEST(OsVersion, RunningSystemMatchesKernelVersion) {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    // ntdll is loaded in every Windows process, so the module handle needs no loading or freeing.
    // The cast goes through void* because FARPROC has another signature.
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(nullptr, rtlGetVersion);
    OSVERSIONINFOEXW kernel = {};
    // The size must be set before the call: it tells the system that the extended structure is
    // passed, so that the service pack and product type are filled in too.
    kernel.dwOSVersionInfoSize = sizeof(kernel);
    ASSERT_EQ(0, rtlGetVersion(&kernel));

    const OsVersion& os = DetectOsVersion();
    // Detection hands out one shared record, so a second call must give the same address.
    EXPECT_EQ(&os, &DetectOsVersion());
    EXPECT_EQ(kernel.dwMajorVersion, os.major);
    EXPECT_EQ(kernel.dwMinorVersion, os.minor);
    EXPECT_EQ(kernel.dwBuildNumber, os.build);
    EXPECT_EQ(kernel.wServicePackMajor, os.servicePack);
    EXPECT_EQ(kernel.wProductType, os.productType);
    // Everything but a workstation is a server, domain controllers included.
    EXPECT_EQ(kernel.wProductType != VER_NT_WORKSTATION, os.isServer);
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    EXPECT_EQ(wow64 != FALSE, os.isWow64);
    EXPECT_EQ(IsWindows7OrLater(os), IsWindows7OrLater());
    EXPECT_EQ(IsWindows10OrLater(os), IsWindows10OrLater());
}

}  // namespace
