// Undoing an extraction of temporary files in a scratch folder.
#include "stubs/setup/eventsystem/TempFileRollback.h"

#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

namespace {

// Makes every folder of path below the scratch root, then the file.
void MakeFile(const std::wstring& path) {
    for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1))
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    WriteTextFile(path, "x");
}

}  // namespace

TEST(TempFileRollback, SplitsAtEverySeparatorKeepingEmptyPieces) {
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> pieces;
    };
    const Case cases[] = {
        {L"a|b", {L"a", L"b"}},
        {L"a||b|", {L"a", L"", L"b", L""}},
        {L"whole", {L"whole"}},
        {L"|", {L"", L""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pieces, SplitByString(c.text, L"|")) << std::string(c.text, c.text + wcslen(c.text));
}

TEST(TempFileRollback, FolderChainStopsAtTheBoundaryAndAtAFolderInUse) {
    ScratchFolder scratch;
    const std::wstring root = scratch.Path();
    MakeFile(root + L"\\a\\b\\c\\f.txt");
    DeleteFileW((root + L"\\a\\b\\c\\f.txt").c_str());
    RemoveFolderChain(root + L"\\a\\b\\c", root + L"\\a\\");
    EXPECT_FALSE(PathExists(root + L"\\a\\b"));
    EXPECT_TRUE(PathExists(root + L"\\a")) << "the boundary itself stays";

    MakeFile(root + L"\\k\\keep.txt");
    CreateDirectoryW((root + L"\\k\\empty").c_str(), nullptr);
    RemoveFolderChain(root + L"\\k\\empty", L"");
    EXPECT_FALSE(PathExists(root + L"\\k\\empty"));
    EXPECT_TRUE(PathExists(root + L"\\k\\keep.txt")) << "a folder that holds anything stays, and so do its parents";
}

TEST(TempFileRollback, ListEntriesAndTheirBoundaries) {
    ScratchFolder scratch;
    const std::wstring root = scratch.Path();
    // One file without a folder entry: its empty folders go up to the
    // scratch folder, which holds the other cases and so stays.
    MakeFile(root + L"\\one\\deep\\f.txt");
    // A folder entry right after a file bounds that file's folder removal.
    MakeFile(root + L"\\two\\kept\\sub\\g.txt");
    // A folder entry earlier in the list bounds the files below it.
    MakeFile(root + L"\\three\\base\\x\\h.txt");
    MakeFile(root + L"\\three\\base\\y\\i.txt");
    const std::wstring list = L"|" + root + L"\\one\\deep\\f.txt" + L"||" + root + L"\\three\\base\\|" + root +
                              L"\\three\\base\\x\\h.txt|" + root + L"\\three\\base\\y\\i.txt|" + root +
                              L"\\two\\kept\\sub\\g.txt|" + root + L"\\two\\kept\\";
    TempFileRollback(list);

    EXPECT_FALSE(PathExists(root + L"\\one"));
    EXPECT_FALSE(PathExists(root + L"\\two\\kept\\sub"));
    EXPECT_TRUE(PathExists(root + L"\\two\\kept"));
    EXPECT_FALSE(PathExists(root + L"\\three\\base\\x"));
    EXPECT_FALSE(PathExists(root + L"\\three\\base\\y"));
    EXPECT_TRUE(PathExists(root + L"\\three\\base"));
    EXPECT_TRUE(PathExists(root));
}

TEST(TempFileRollback, FirstEntryIsNeverABoundaryAndRelativeEntriesAreSkipped) {
    ScratchFolder scratch;
    const std::wstring root = scratch.Path();
    MakeFile(root + L"\\keep.txt");
    MakeFile(root + L"\\top\\mid\\f.txt");
    // Entry 0 names a folder: it is not taken as the boundary for f.txt, so
    // the removal of f.txt's folders climbs past it.
    TempFileRollback(root + L"\\top\\|" + root + L"\\top\\mid\\f.txt");
    EXPECT_FALSE(PathExists(root + L"\\top"));

    // Relative entries would resolve against the current folder.
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    MakeFile(root + L"\\rel\\r.txt");
    ASSERT_TRUE(SetCurrentDirectoryW(root.c_str()));
    TempFileRollback(L"rel\\r.txt|C:r.txt");
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(PathExists(root + L"\\rel\\r.txt"));
}
