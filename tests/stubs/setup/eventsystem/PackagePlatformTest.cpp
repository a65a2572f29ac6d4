/*
 * Checks that the template text up to the semicolon decides the platform: its first
 * comma-separated name is taken without surrounding spaces and compared with exact case, so
 * x64,Intel gives PlatformX64 but X64 gives PlatformNone.
 */
#include "stubs/setup/eventsystem/PackagePlatform.h"

#include <gtest/gtest.h>

TEST(PackagePlatformTest, FirstPlatformTokenGivesTheArchitecture) {
    const struct {
        const wchar_t* templateText;
        uint16_t expected;
    } cases[] = {
        {L"Intel;1033", PlatformX86},
        {L"Intel64;1033", PlatformItanium},
        {L"x64;1033", PlatformX64},
        {L"x64,Intel;1033", PlatformX64},
        {L" x64 ;1033,1031", PlatformX64},
        {L";1033", PlatformX86},
        {L"", PlatformX86},
        {L"Arm64;1033", PlatformNone},
        {L"X64;1033", PlatformNone},
        {L"intel;1033", PlatformNone},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, ParsePackagePlatform(c.templateText)) << c.templateText;
}
