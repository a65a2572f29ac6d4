/*
 * Pins how VersionNumber reads, prints and compares four-part versions. Parse and ToString each
 * run through a table of inputs and results, and the comparisons show that the leftmost differing
 * part decides. Parse fills both the parts and the count, and a parsed version must equal one
 * built from the same numbers.
 */
#include "platform/core/VersionNumber.h"
#include <gtest/gtest.h>

namespace {

TEST(VersionNumber, Parse) {
    struct Case {
        const wchar_t* text;
        bool ok;
        DWORD parts[4];
        int count;
    };
    // Each run of digits is a part and everything else separates, so "v2..3" has two parts. A
    // fifth run is counted but not stored. One run above 2147483647 fails the whole text and
    // clears the parts already read.
    const Case cases[] = {
        {L"1.2.3.4", true, {1, 2, 3, 4}, 4},
        {L"release 10, build 7", true, {10, 7, 0, 0}, 2},
        {L"5", true, {5, 0, 0, 0}, 1},
        {L"v2..3", true, {2, 3, 0, 0}, 2},
        {L"1.2.3.4.5", true, {1, 2, 3, 4}, 5},
        {L"1.2.3.4.", true, {1, 2, 3, 4}, 4},
        {L"007.010", true, {7, 10, 0, 0}, 2},
        {L"2147483647.1", true, {2147483647u, 1, 0, 0}, 2},
        {L"2147483648", false, {0, 0, 0, 0}, 0},
        {L"1.2.99999999999", false, {0, 0, 0, 0}, 0},
        {L"21474836490", false, {0, 0, 0, 0}, 0},  // would wrap to 10 in 32 bits
        {L"abc", false, {0, 0, 0, 0}, 0},
        {L"", false, {0, 0, 0, 0}, 0},
        {nullptr, false, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // Starting from nines shows that missing parts, and all of them after a failure, are
        // really set to zero.
        VersionNumber v(9, 9, 9, 9);
        v.count = 9;
        const wchar_t* label = c.text ? c.text : L"(null)";
        EXPECT_EQ(c.ok, v.Parse(c.text)) << label;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.parts[i], v.parts[i]) << label << " part " << i;
        EXPECT_EQ(c.count, v.count) << label;
    }
}

TEST(VersionNumber, ToString) {
    struct Case {
        VersionNumber version;
        const wchar_t* text;
    };
    // Trailing parts of 0 or 65535 are left off, but two parts stay: {5, 0, 0, 0} prints as 5.0. A
    // zero before a used part is kept, and a version with nothing but such parts prints as
    // 0.0.0.0.
    const Case cases[] = {
        {{5, 0, 0, 0}, L"5.0"},
        {{1, 2, 0, 4}, L"1.2.0.4"},
        {{1, 2, 3, 65535}, L"1.2.3"},
        {{1, 2, 65535, 65535}, L"1.2"},
        {{0, 0, 0, 0}, L"0.0.0.0"},
        {{65535, 65535, 65535, 65535}, L"0.0.0.0"},
        {{0, 0, 0, 7}, L"0.0.0.7"},
        {{3000000000u, 1, 0, 0}, L"3000000000.1"},  // unsigned, never negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.text), c.version.ToString()) << c.text;
}

TEST(VersionNumber, ComparesPartByPartUnsigned) {
    EXPECT_LT(VersionNumber(1, 2, 3, 4), VersionNumber(1, 2, 3, 5));
    EXPECT_LT(VersionNumber(1, 9, 9, 9), VersionNumber(2, 0, 0, 0));
    // Read as signed 32-bit, 3000000000 would be negative and sort below 1.
    EXPECT_LT(VersionNumber(1, 0, 0, 0), VersionNumber(3000000000u, 0, 0, 0));
    EXPECT_EQ(VersionNumber(4, 5), VersionNumber(4, 5, 0, 0));
    VersionNumber parsed;
    ASSERT_TRUE(parsed.Parse(L"4.5"));
    EXPECT_EQ(VersionNumber(4, 5), parsed);
}

}  // namespace
