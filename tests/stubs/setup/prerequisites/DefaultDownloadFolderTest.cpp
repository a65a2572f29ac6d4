// The default download folder: the Downloads known folder, else the
// temporary folder.
#include "stubs/setup/prerequisites/DefaultDownloadFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

TEST(DefaultDownloadFolder, KnownFolderWithBackslashOrTheFallback) {
    const std::wstring fallback = L"C:\\temp\\";
    EXPECT_EQ(L"C:\\users\\u\\Downloads\\", ChooseDownloadFolder(L"C:\\users\\u\\Downloads", fallback));
    EXPECT_EQ(L"C:\\d\\", ChooseDownloadFolder(L"C:\\d\\", fallback));
    EXPECT_EQ(fallback, ChooseDownloadFolder(L"", fallback));
    // 258 characters plus the backslash and the terminator still fit; one more does not.
    const std::wstring fits = L"C:\\" + std::wstring(255, L'a');
    EXPECT_EQ(fits + L"\\", ChooseDownloadFolder(fits, fallback));
    EXPECT_EQ(fallback, ChooseDownloadFolder(fits + L"b", fallback));
}

TEST(DefaultDownloadFolder, ThisUsersDownloads) {
    const std::wstring folder = GetDefaultDownloadFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(L'\\', folder.back());
    // Under Wine: C:\users\<user>\Downloads.
    EXPECT_NE(std::wstring::npos, folder.find(L"\\Downloads\\")) << std::string(folder.begin(), folder.end());
}
