/*
 * Runs CleanupList on real files and folders below a scratch folder and then looks at what is left
 * on disk. The tests fill its public lists and start the work with Execute or by letting the list
 * go out of scope. Execute empties the lists it has worked through, so the destructor has nothing
 * to repeat.
 */
#include "platform/core/CleanupList.h"

#include "platform/core/PathUtil.h"
#include "tests/support/FolderLink.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// The handle is opened without sharing and must be closed here, or the later delete would fail. A
// failed ASSERT leaves only this helper, not the calling test.
void Touch(const std::wstring& path) {
    HANDLE file = CreateFileW(PathUtil::AddLongPathPrefix(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    CloseHandle(file);
}

// The parent must exist and the folder must not; the path goes in without the long path prefix, so
// it has to be short.
void MakeFolder(const std::wstring& path) { ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << path; }

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(PathUtil::AddLongPathPrefix(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(CleanupList, WildcardDeletesOnlyMatchingFiles) {
    ScratchFolder scratch;
    const std::wstring t = scratch.File(L"t");
    MakeFolder(t);
    MakeFolder(t + L"\\sub");
    // A folder whose name fits the pattern, to show that the wildcard takes files only.
    MakeFolder(t + L"\\dir.log");
    Touch(t + L"\\a.log");
    Touch(t + L"\\b.log");
    Touch(t + L"\\keep.txt");
    Touch(t + L"\\sub\\c.log");
    Touch(scratch.File(L"single.txt"));

    CleanupList list;
    // A listed file that does not exist is passed over and leaves the list like the others.
    list.Files = {t + L"\\*.log", scratch.File(L"single.txt"), scratch.File(L"missing.txt")};
    list.Execute();
    EXPECT_TRUE(list.Files.empty());
    EXPECT_FALSE(Exists(t + L"\\a.log"));
    EXPECT_FALSE(Exists(t + L"\\b.log"));
    EXPECT_FALSE(Exists(scratch.File(L"single.txt")));
    EXPECT_TRUE(Exists(t + L"\\keep.txt"));
    EXPECT_TRUE(Exists(t + L"\\sub\\c.log"));
    EXPECT_TRUE(Exists(t + L"\\dir.log"));
}

TEST(CleanupList, EmptyFoldersGoInReverseOrderAndFullOnesStay) {
    ScratchFolder scratch;
    const std::wstring t = scratch.File(L"t");
    const std::wstring full = scratch.File(L"full");
    MakeFolder(t);
    MakeFolder(t + L"\\a");
    MakeFolder(full);
    Touch(full + L"\\f.txt");

    CleanupList list;
    // The parent stands before its child. Worked from the end, t\a goes first and leaves t empty;
    // from the front, t would still hold a and stay.
    list.EmptyFolders = {t, t + L"\\a", full};
    list.Execute();
    EXPECT_TRUE(list.EmptyFolders.empty());
    EXPECT_FALSE(Exists(t));
    EXPECT_TRUE(Exists(full + L"\\f.txt"));
}

TEST(CleanupList, FolderTreesGoWithTheirContentButNotThroughLinks) {
    ScratchFolder scratch;
    const std::wstring tree = scratch.File(L"tree");
    const std::wstring outside = scratch.File(L"outside");
    MakeFolder(tree);
    MakeFolder(tree + L"\\sub");
    MakeFolder(outside);
    Touch(tree + L"\\sub\\f.txt");
    Touch(outside + L"\\keep.txt");
    // A delete that followed this link would reach keep.txt outside the tree.
    FolderLink link(tree + L"\\link", outside);

    {
        CleanupList list;
        list.FolderTrees = {tree};
        list.Execute();
        EXPECT_TRUE(list.FolderTrees.empty());
    }
    EXPECT_FALSE(Exists(tree + L"\\sub"));
    EXPECT_TRUE(Exists(outside + L"\\keep.txt"));
    // Windows removes the link and the tree; Wine can only leave its links.
    if (link.Kind() != L"unix symlink") {
        EXPECT_FALSE(Exists(tree));
    }
}

TEST(CleanupList, DestructorExecutesOnlyWhatIsStillListed) {
    ScratchFolder scratch;
    const std::wstring file = scratch.File(L"f.txt");
    const std::wstring folder = scratch.File(L"d");
    Touch(file);
    MakeFolder(folder);
    {
        CleanupList list;
        list.Files.push_back(file);
        list.Execute();
        EXPECT_FALSE(Exists(file));
        Touch(file);  // made again after the run: not the list's any more
        // At the end of the scope only this folder is listed, as Execute has already emptied
        // Files.
        list.EmptyFolders.push_back(folder);
    }
    EXPECT_TRUE(Exists(file));
    EXPECT_FALSE(Exists(folder));
}

}  // namespace

TEST(CleanupList, PathsPastTwoHundredSixtyCharactersAreRemoved) {
    ScratchFolder scratch;
    std::wstring deep = scratch.File(L"d");
    CreateDirectoryW(deep.c_str(), nullptr);
    const std::wstring segment(60, L's');
    std::vector<std::wstring> folders = {deep};
    // Each level adds 61 characters, the backslash included. A start of 40 goes through 101, 162,
    // 223 and 284 to 345, while each single name stays short enough for the file system.
    while (deep.size() < 300) {
        deep += L"\\" + segment;
        ASSERT_TRUE(CreateDirectoryW(PathUtil::AddLongPathPrefix(deep).c_str(), nullptr)) << deep.size();
        folders.push_back(deep);
    }
    Touch(deep + L"\\a.log");
    Touch(deep + L"\\b.txt");
    ASSERT_GT((deep + L"\\a.log").size(), 260u);

    CleanupList list;
    list.Files = {deep + L"\\*.log", deep + L"\\b.txt"};
    // The folders are listed from the outermost inwards, so the reverse order removes the deepest
    // first. That the first one is gone in the end proves that the ones inside it went too.
    list.EmptyFolders = folders;
    list.Execute();
    EXPECT_FALSE(Exists(deep + L"\\a.log"));
    EXPECT_FALSE(Exists(deep + L"\\b.txt"));
    EXPECT_FALSE(Exists(folders.front()));
}
