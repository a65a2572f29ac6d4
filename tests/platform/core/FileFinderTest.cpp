/*
 * Runs FileFinder against real entries in a scratch folder of each test's own. FindFile starts a
 * search and FindNextEntry moves it on; while they return true the current entry can be read, and
 * after a false the finder holds no name or path.
 */
#include "platform/core/FileFinder.h"

#include "platform/core/PathUtil.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <set>

namespace {

// Makes an empty file, replacing one already there. The prefix allows paths beyond MAX_PATH.
void Touch(const std::wstring& path) {
    HANDLE file = CreateFileW(PathUtil::AddLongPathPrefix(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    CloseHandle(file);
}

TEST(FileFinder, DefaultPatternSearchesTheCurrentFolder) {
    ScratchFolder scratch;
    Touch(scratch.File(L"only.txt"));
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(scratch.Path().c_str()));

    FileFinder finder;
    std::set<std::wstring> paths;
    for (bool more = finder.FindFile(); more; more = finder.FindNextEntry()) {
        // The default pattern also matches the "." and ".." entries, which are not files of the
        // folder.
        if (!finder.IsDots()) paths.insert(finder.GetFilePath().Std());
    }
    // Undone before the checks and before the scratch folder ends, because Windows does not remove
    // a folder that is some process's current one.
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(std::set<std::wstring>{scratch.File(L"only.txt")}, paths);
    EXPECT_EQ(scratch.Path(), finder.GetRoot().Std());
    // After the last entry nothing counts as found.
    EXPECT_FALSE(finder.IsFound());
    EXPECT_TRUE(finder.GetFileName().IsEmpty());
    EXPECT_TRUE(finder.GetFilePath().IsEmpty());
}

TEST(FileFinder, NoMatchLeavesNothingFound) {
    ScratchFolder scratch;
    FileFinder finder;
    EXPECT_FALSE(finder.FindFile(scratch.File(L"*.none").c_str()));
    EXPECT_FALSE(finder.IsFound());
    EXPECT_TRUE(finder.GetFileName().IsEmpty());
    // Moving on after a failed search is allowed and simply reports no entry.
    EXPECT_FALSE(finder.FindNextEntry());
}

TEST(FileFinder, LongPatternsAndPathsUseTheLongForm) {
    ScratchFolder scratch;
    std::wstring deep = scratch.Path();
    for (int i = 0; i < 5; ++i) {
        // Five levels of 61 characters add 305, which is past the 260 of MAX_PATH.
        deep += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + i));
        ASSERT_TRUE(CreateDirectoryW(PathUtil::ToLongPathForm(deep).c_str(), nullptr));
    }
    Touch(deep + L"\\found.log");
    Touch(deep + L"\\other.txt");

    FileFinder finder;
    ASSERT_TRUE(finder.FindFile((deep + L"\\*.log").c_str()));
    EXPECT_STREQ(L"found.log", finder.GetFileName());
    EXPECT_FALSE(finder.IsDirectory());
    // The pattern had no prefix, but the path of a deep result comes back with one.
    EXPECT_EQ(L"\\\\?\\" + deep + L"\\found.log", finder.GetFilePath().Std());
    EXPECT_FALSE(finder.FindNextEntry());

    // A second search replaces the first.
    ASSERT_TRUE(finder.FindFile(scratch.File(L"a*").c_str()));
    EXPECT_TRUE(finder.IsDirectory());
    // The short result has no prefix, so the form is chosen anew for each search.
    EXPECT_EQ(scratch.File(std::wstring(60, L'a')), finder.GetFilePath().Std());
    finder.Close();
    EXPECT_FALSE(finder.IsFound());
}

}  // namespace
