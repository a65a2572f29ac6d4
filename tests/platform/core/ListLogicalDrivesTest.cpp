#include "platform/core/ListLogicalDrives.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>

namespace {

TEST(ListLogicalDrives, ListsEveryRootInTheSystemsOrder) {
    std::vector<std::wstring> drives = {L"stale"};
    ASSERT_TRUE(ListLogicalDrives(drives));
    const DWORD mask = GetLogicalDrives();
    std::vector<std::wstring> expected;
    for (int letter = 0; letter < 26; ++letter) {
        if (mask & (1u << letter))
            expected.push_back(std::wstring(1, static_cast<wchar_t>(L'A' + letter)) + L":\\");
    }
    EXPECT_EQ(drives, expected);
    // Every system has its system drive; under Wine C: (and Z:, the Unix root).
    EXPECT_NE(std::find(drives.begin(), drives.end(), L"C:\\"), drives.end());
}

}  // namespace
