/*
 * Checks how architecture names turn into codes, and that asking for a package that is not
 * installed fails with or without the system's package functions.
 */
#include "platform/core/AppxPackage.h"
#include <gtest/gtest.h>

namespace {

TEST(AppxPackage, ArchitectureCodes) {
    struct Case {
        const wchar_t* text;
        UINT32 code;
    };
    // Case does not matter, and unknown, empty or null text shares the code 0 with x86.
    const Case cases[] = {
        {L"x86", 0}, {L"X64", 9}, {L"x64", 9}, {L"Neutral", 11}, {L"ARM", 0}, {L"", 0}, {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, GetAppxArchitectureCode(c.text)) << (c.text ? c.text : L"(null)");
}

TEST(AppxPackage, PackageThatIsNotInstalled) {
    RcString path(L"unchanged");
    LONG rc = GetAppxPackagePath(L"Tw.NoSuchPackage", VersionNumber(1, 0, 0, 0), L"neutral", L"", L"",
                                 L"8wekyb3d8bbwe", path);
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    // Probed at run time, so the expectation follows the system.
    if (!GetProcAddress(kernel32, "GetPackagePath")) {
        EXPECT_EQ(1, rc);  // Windows 7 and Wine: no package support
        EXPECT_STREQ(L"unchanged", path.GetString());
    } else {
        EXPECT_NE(0, rc);
    }
}

}  // namespace
