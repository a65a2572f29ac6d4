#include "platform/core/FormatSize.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

TEST(FormatSize, PicksUnitAndDecimals) {
    const double tera = 1024.0 * 1024.0 * 1024.0 * 1024.0;
    const struct {
        double kilobytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 KB"},
        {512, L"512 KB"},
        {1023, L"1023 KB"},
        {1024, L"1 MB"},
        {1536, L"1.50 MB"},
        {1034.24, L"1.01 MB"},
        {10240, L"10 MB"},
        {10752, L"10 MB"},  // above 10 no decimals
        {11264, L"11 MB"},
        {2048, L"2 MB"},
        {5.25, L"5.25 KB"},
        {0.5, L"0.50 KB"},
        {1024.0 * 1024.0 * 3.75, L"3.75 GB"},
        {5 * tera, L"5120 TB"},
        {1023.0 * tera, L"1047552 TB"},
        // Past the int range: all digits, no overflowing truncation.
        {1e15 * 1024.0 * 1024.0 * 1024.0, L"1000000000000000 TB"},
        // Negative sizes (a volume that gains space) only lose decimals when
        // they have no hundredths: "above 10" never holds for them.
        {-512, L"-512 KB"},
        {-1536, L"-1.50 MB"},
        {-10752, L"-10.50 MB"},
        {-2048, L"-2 MB"},
        {-0.001, L"0 KB"},
        {-5 * tera, L"-5120 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSize(c.kilobytes), c.text) << c.kilobytes;
}

TEST(FormatSize, NeverFailsOnOddValues) {
    for (double odd : {HUGE_VAL, -HUGE_VAL, std::nan(""), 1e308}) {
        const std::wstring text = FormatSize(odd);
        EXPECT_GE(text.size(), 4u) << odd;
        EXPECT_EQ(text.substr(text.size() - 3), L" TB") << odd;
    }
}

TEST(FormatSizeIfAny, IsEmptyOnlyForAVolumeWithNothing) {
    const struct {
        int32_t cost;
        uint64_t freeBytes, totalBytes;
        const wchar_t* text;
    } cases[] = {
        {0, 0, 0, L""},
        {1, 0, 0, L""},  // half a kilobyte truncates to nothing
        {-1, 0, 0, L""},
        {2, 0, 0, L"1.50 MB"},
        {-2, 0, 0, L"1.50 MB"},
        {0, 1, 0, L"1.50 MB"},
        {0, 0, 1023, L"1.50 MB"},
        {0, 0x100000000ull, 0, L"1.50 MB"},  // the 64-bit counts are not cut to 32 bits
        {INT32_MIN, 0, 0, L"1.50 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSizeIfAny(c.cost, c.freeBytes, c.totalBytes, 1536), c.text)
            << c.cost << " " << c.freeBytes << " " << c.totalBytes;
}

}  // namespace
