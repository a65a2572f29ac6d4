/*
 * Exercises the file helpers in two groups: text work on paths, driven by tables, and calls that
 * create, query and delete real entries below a scratch folder. What is on disk is mostly
 * confirmed through the small functions here, which ask Windows themselves instead of relying on
 * FileUtil. The deletion tests check what must stay as closely as what must go: ancestors, folders
 * that were there before, folders with content and the targets of links.
 */
#include "platform/core/FileUtil.h"

#include "platform/core/PathUtil.h"
#include "tests/support/FolderLink.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Replaces a file already there. The text goes out without its closing zero, so "12345" makes a
// file of 5 bytes, as the size checks expect.
void WriteFile(const std::wstring& path, const char* content) {
    HANDLE file = CreateFileW(PathUtil::AddLongPathPrefix(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    // The call below needs its leading ::, as the bare name would mean this helper and not the
    // Windows function.
    DWORD written = 0;
    ::WriteFile(file, content, static_cast<DWORD>(strlen(content)), &written, nullptr);
    CloseHandle(file);
}

// True for files and folders alike. A path whose attributes cannot be read counts as missing.
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(PathUtil::AddLongPathPrefix(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t old[1024];
        const DWORD length = GetEnvironmentVariableW(name, old, 1024);
        had_ = length > 0 && length < 1024;
        if (had_) old_ = old;
        // A null value removes the variable for the scope, which is how a test runs without
        // USERPROFILE.
        SetEnvironmentVariableW(name, value);
    }
    // A variable that was not set before is removed again, not left behind with an empty value.
    ~ScopedEnv() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const wchar_t* name_;
    bool had_ = false;
    std::wstring old_;
};

TEST(FileUtil, PathParts) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* extension;
    };
    // The folder part comes without its closing separator and is empty when the path has none. The
    // extension starts at the last dot, so "f.tar.gz" gives ".gz".
    const Case cases[] = {
        {L"C:\\dir\\f.txt", L"C:\\dir", L"f.txt", L".txt"},
        {L"f.tar.gz", L"", L"f.tar.gz", L".gz"},
        {L"dir.x\\file", L"dir.x", L"file", L".x\\file"},  // the dot may stand anywhere
        {L"C:\\dir\\", L"C:\\dir", L"", L""},
        {L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.folder, FileUtil::GetFolderPart(c.path)) << c.path;
        EXPECT_STREQ(c.name, FileUtil::GetFileNamePart(c.path)) << c.path;
        EXPECT_STREQ(c.extension, FileUtil::GetExtensionPart(c.path)) << c.path;
    }
    EXPECT_TRUE(FileUtil::HasLongPathPrefix(L"\\\\?\\C:\\x"));
    // Two leading backslashes alone mark a network path, not the long form.
    EXPECT_FALSE(FileUtil::HasLongPathPrefix(L"\\\\srv\\x"));
}

TEST(FileUtil, GetPathRoot) {
    // A share is a root only when something follows it: \\srv\share alone gives an empty text,
    // \\srv\share\x gives \\srv\share. The long form is turned into the plain one first, so
    // \\?\UNC\srv\share\x gives the same root. A drive root keeps its backslash if the path has
    // one.
    const struct {
        const wchar_t* path;
        const wchar_t* root;
    } cases[] = {
        {L"\\\\srv\\share", L""},
        {L"\\\\srv\\share\\x", L"\\\\srv\\share"},
        {L"\\\\srv", L""},
        {L"\\\\?\\C:\\x", L"C:\\"},
        {L"\\\\?\\UNC\\srv\\share\\x", L"\\\\srv\\share"},
        {L"C:\\a\\b", L"C:\\"},
        {L"C:", L"C:"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.root, FileUtil::GetPathRoot(c.path)) << c.path;
}

TEST(FileUtil, SplitPathComponents) {
    // Leading backslashes of a network path and the long prefix stay joined to the first
    // component, so \\srv and \\?\C: are one piece each. A doubled separator inside the path
    // yields an empty component, while a single one at the start or end yields none.
    const struct {
        const wchar_t* path;
        std::vector<std::wstring> components;
    } cases[] = {
        {L"C:\\a\\b", {L"C:", L"a", L"b"}},
        {L"\\\\srv\\share\\x", {L"\\\\srv", L"share", L"x"}},
        {L"\\\\?\\C:\\a", {L"\\\\?\\C:", L"a"}},
        {L"\\\\?\\UNC\\srv\\share", {L"\\\\?\\UNC\\srv", L"share"}},
        {L"C:\\a\\\\b", {L"C:", L"a", L"", L"b"}},
        {L"C:\\a\\", {L"C:", L"a"}},
        {L"\\a\\b", {L"a", L"b"}},
        {L"rel", {L"rel"}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        // The old entry must be gone afterwards: the list is replaced, not added to.
        std::vector<RcString> list = {L"stale"};
        FileUtil::SplitPathComponents(c.path, list);
        std::vector<std::wstring> texts;
        for (const RcString& s : list) texts.push_back(s.Std());
        EXPECT_EQ(c.components, texts) << c.path;
    }
}

TEST(FileUtil, TrimPathComponents) {
    // Trailing dots and spaces are cut from each component, and one that becomes empty drops out.
    // So ".." is not resolved: C:\a\..\b turns into C:\a\b, not C:\b. A bracketed folder name is
    // joined to the next component without a backslash.
    const struct {
        const wchar_t* path;
        const wchar_t* trimmed;
    } cases[] = {
        {L"[ProgramFilesFolder]Vendor\\App. \\", L"[ProgramFilesFolder]Vendor\\App"},
        {L"[ProgramFilesFolder]\\Vendor", L"[ProgramFilesFolder]Vendor"},
        {L"C:\\a\\..\\b", L"C:\\a\\b"},
        {L"C:\\a. \\b ", L"C:\\a\\b"},
        {L"\\\\srv\\share.\\x", L"\\\\srv\\share\\x"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.trimmed, FileUtil::TrimPathComponents(c.path)) << c.path;
}

TEST(FileUtil, GetFileTimeAndSizeRejectsBadPathsWithoutAsking) {
    // The form of the path alone decides the error: an empty path is a bad parameter, one without
    // a drive is not found, and one with a wildcard is a bad name instead of a search pattern.
    const struct {
        const wchar_t* path;
        DWORD error;
    } cases[] = {
        {L"", ERROR_INVALID_PARAMETER},
        {L"x", ERROR_PATH_NOT_FOUND},
        {L"dir\\file", ERROR_PATH_NOT_FOUND},
        {L"\\dir\\file", ERROR_PATH_NOT_FOUND},
        {L"C:\\windows\\*", ERROR_INVALID_NAME},
        {L"C:\\win?ows", ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        FILETIME time = {1, 2};
        // A rejected path must leave the caller's size alone, so the value set here has to
        // survive.
        DWORD size = 77;
        EXPECT_EQ(c.error, FileUtil::GetFileTimeAndSize(c.path, &time, &size)) << c.path;
        EXPECT_EQ(77u, size) << c.path;
        EXPECT_FALSE(FileUtil::PathExists(c.path)) << c.path;
    }
}

TEST(FileUtil, FileQueries) {
    ScratchFolder scratch;
    const std::wstring file = scratch.File(L"five.txt");
    WriteFile(file, "12345");
    FILETIME time = {};
    DWORD size = 0;
    // The result is a Windows error code, where 0 means success.
    EXPECT_EQ(0u, FileUtil::GetFileTimeAndSize(file.c_str(), &time, &size));
    EXPECT_EQ(5u, size);
    EXPECT_TRUE(time.dwLowDateTime != 0 || time.dwHighDateTime != 0);
    // The time and size pointers may be left out when only the result matters.
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), FileUtil::GetFileTimeAndSize(scratch.File(L"none").c_str()));
    // A missing parent folder is told apart from a missing file: here "none" itself does not
    // exist.
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND),
              FileUtil::GetFileTimeAndSize(scratch.File(L"none\\x").c_str()));

    size = 0;
    EXPECT_TRUE(FileUtil::QueryFileSize(file.c_str(), size));
    EXPECT_EQ(5u, size);
    // Unlike the query above, this one answers with true or false and gives no reason for a
    // failure.
    EXPECT_FALSE(FileUtil::QueryFileSize(scratch.File(L"none").c_str(), size));

    // A file held open for writing by someone else can still be sized.
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The writer shares reading only, and Windows would refuse a reader that does not in turn
    // share writing. The size query has to allow for that.
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_TRUE(FileUtil::QueryFileSize(file.c_str(), size));
    CloseHandle(writer);
}

TEST(FileUtil, FolderExists) {
    ScratchFolder scratch;
    const std::wstring file = scratch.File(L"f.txt");
    WriteFile(file, "x");
    EXPECT_TRUE(FileUtil::FolderExists(L"."));
    EXPECT_TRUE(FileUtil::FolderExists(L"C:\\"));
    EXPECT_TRUE(FileUtil::FolderExists(scratch.Path().c_str()));
    // A closing backslash makes no difference, so callers need not strip it.
    EXPECT_TRUE(FileUtil::FolderExists((scratch.Path() + L"\\").c_str()));
    // An existing file is not enough; the entry has to be a folder.
    EXPECT_FALSE(FileUtil::FolderExists(file.c_str()));
    EXPECT_FALSE(FileUtil::FolderExists(scratch.File(L"none").c_str()));
    EXPECT_FALSE(FileUtil::FolderExists(L""));
    EXPECT_FALSE(FileUtil::FolderExists(L"C:x"));

    // The root of a drive that is not there is no folder.
    const DWORD drives = GetLogicalDrives();
    // Looks from Y down to E for a free letter, where bit 0 of the mask stands for A and bit 24
    // for Y. If all of them are taken, nothing is checked.
    for (wchar_t letter = L'Y'; letter > L'D'; --letter) {
        if ((drives & (1u << (letter - L'A'))) == 0) {
            const wchar_t root[] = {letter, L':', L'\\', 0};
            EXPECT_FALSE(FileUtil::FolderExists(root)) << root;
            break;
        }
    }
}

TEST(FileUtil, CreateFolderPathListsWhatItMade) {
    ScratchFolder scratch;
    const std::wstring a = scratch.File(L"a");
    const std::wstring b = scratch.File(L"a\\b");
    std::vector<RcString> created;
    // With false the last component is taken as a file name and not created, so only a and a\b are
    // made. They are listed from the outside in, the order in which they have to be created.
    EXPECT_EQ(0u, FileUtil::CreateFolderPath(scratch.File(L"a\\b\\c.txt").c_str(), false, &created));
    ASSERT_EQ(2u, created.size());
    EXPECT_EQ(a, created[0].Std());
    EXPECT_EQ(b, created[1].Std());
    EXPECT_FALSE(Exists(scratch.File(L"a\\b\\c.txt")));

    // Again, and with the last component: only the new folder is listed.
    EXPECT_EQ(0u, FileUtil::CreateFolderPath(scratch.File(L"a\\b\\c.txt").c_str(), false, &created));
    EXPECT_EQ(0u, FileUtil::CreateFolderPath(scratch.File(L"a\\b\\c").c_str(), true, &created));
    // The list is added to: the first call found everything in place and added nothing, the second
    // added only c, so 2 + 0 + 1 = 3.
    ASSERT_EQ(3u, created.size());
    EXPECT_EQ(scratch.File(L"a\\b\\c"), created[2].Std());
    EXPECT_TRUE(FileUtil::FolderExists(created[2]));
    // A folder that already exists counts as success, a closing backslash is accepted, and the
    // list is optional.
    EXPECT_EQ(0u, FileUtil::CreateFolderPath(scratch.File(L"a\\b\\c\\").c_str(), true, nullptr));

    // A file in the way fails the folder below it.
    WriteFile(scratch.File(L"file"), "x");
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND),
              FileUtil::CreateFolderPath(scratch.File(L"file\\sub").c_str(), true, nullptr));
}

TEST(FileUtil, FailedCreateFolderPathRemovesOnlyItsOwnFolders) {
    // Below the existing, empty folder "pre": failing at once, and after
    // making two folders.
    const wchar_t* const cases[] = {L"bad<name", L"n1\\n2\\bad<name\\x"};
    for (const wchar_t* below : cases) {
        // Each case gets a scratch folder of its own, so leftovers of the first cannot affect the
        // second.
        ScratchFolder scratch;
        const std::wstring pre = scratch.File(L"pre");
        ASSERT_TRUE(CreateDirectoryW(pre.c_str(), nullptr));
        // Stands for a folder listed by an earlier call. Undoing a failure must cut the list back
        // to this entry, not clear it.
        std::vector<RcString> created = {L"C:\\earlier"};
        // Windows does not allow "<" in a name, so creation fails there. In the second case n1 and
        // n1\n2 have been made by then and must be removed again, while pre, though just as empty,
        // must stay.
        const DWORD error = FileUtil::CreateFolderPath((pre + L"\\" + below).c_str(), true, &created);
        EXPECT_NE(0u, error) << below;
        EXPECT_TRUE(Exists(pre)) << below;
        EXPECT_FALSE(Exists(pre + L"\\n1")) << below;
        ASSERT_EQ(1u, created.size()) << below;
        EXPECT_STREQ(L"C:\\earlier", created[0]);
    }
}

TEST(FileUtil, LongPathsAreCreatedFoundAndRemoved) {
    ScratchFolder scratch;
    std::wstring deep = scratch.Path();
    // Six levels of 61 characters add 366, well past MAX_PATH, so each call below has to cope with
    // the long form.
    for (int i = 0; i < 6; ++i) deep += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + i));
    ASSERT_GT(deep.size(), 300u);
    std::vector<RcString> created;
    ASSERT_EQ(0u, FileUtil::CreateFolderPath(deep.c_str(), true, &created));
    EXPECT_EQ(6u, created.size());
    EXPECT_TRUE(FileUtil::PathExists(deep.c_str()));
    EXPECT_TRUE(FileUtil::FolderExists(deep.c_str()));

    const std::wstring file = deep + L"\\f.txt";
    WriteFile(file, "abc");
    DWORD size = 0;
    EXPECT_TRUE(FileUtil::QueryFileSize(file.c_str(), size));
    EXPECT_EQ(3u, size);
    EXPECT_TRUE(FileUtil::RemoveFile(file.c_str()));
    EXPECT_FALSE(Exists(file));

    // Starts at the deepest folder and climbs, removing each empty one until it reaches the
    // ancestor, which stays.
    FileUtil::RemoveFoldersUpTo(deep.c_str(), (scratch.Path() + L"\\").c_str());
    // The first entry is the outermost folder made. It can only be gone if everything below it
    // went first.
    EXPECT_FALSE(Exists(created[0].Std()));
    EXPECT_TRUE(Exists(scratch.Path()));
}

TEST(FileUtil, RemoveFoldersUpToStopsAtTheAncestor) {
    ScratchFolder scratch;
    const std::wstring t = scratch.File(L"t");
    ASSERT_EQ(0u, FileUtil::CreateFolderPath((t + L"\\a\\b").c_str(), true));
    // Both b and a are empty once their child is gone, so both go; t is the ancestor and stays
    // although it is empty too.
    FileUtil::RemoveFoldersUpTo((t + L"\\a\\b").c_str(), (t + L"\\").c_str());
    EXPECT_FALSE(Exists(t + L"\\a"));
    EXPECT_TRUE(Exists(t));

    // A folder that is not empty stays, and so do its parents.
    ASSERT_EQ(0u, FileUtil::CreateFolderPath((t + L"\\a\\b").c_str(), true));
    WriteFile(t + L"\\a\\keep.txt", "x");
    // Here the ancestor is given without a closing backslash. The climb removes b and ends at a,
    // which still holds keep.txt.
    FileUtil::RemoveFoldersUpTo((t + L"\\a\\b").c_str(), t.c_str());
    EXPECT_FALSE(Exists(t + L"\\a\\b"));
    EXPECT_TRUE(Exists(t + L"\\a\\keep.txt"));

    // A folder outside the ancestor is left alone.
    const std::wstring other = scratch.File(L"other\\x");
    ASSERT_EQ(0u, FileUtil::CreateFolderPath(other.c_str(), true));
    // The folder is empty and could be removed, so only the test for lying below the ancestor
    // protects it.
    FileUtil::RemoveFoldersUpTo(other.c_str(), (t + L"\\").c_str());
    EXPECT_TRUE(Exists(other));
}

TEST(FileUtil, DeleteFolderContentsTakesReadOnlyEntriesAndKeepsTheFolder) {
    ScratchFolder scratch;
    const std::wstring tree = scratch.File(L"tree");
    ASSERT_EQ(0u, FileUtil::CreateFolderPath((tree + L"\\sub\\deeper").c_str(), true));
    WriteFile(tree + L"\\top.txt", "x");
    WriteFile(tree + L"\\sub\\ro.txt", "x");
    WriteFile(tree + L"\\sub\\deeper\\d.txt", "x");
    // Windows refuses to delete a read-only file, so the attribute has to be cleared first. The
    // folder below is marked as well, to cover entries that are folders.
    SetFileAttributesW((tree + L"\\sub\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((tree + L"\\sub\\deeper").c_str(), FILE_ATTRIBUTE_READONLY);

    FileUtil::DeleteFolderContents(tree.c_str());
    EXPECT_TRUE(Exists(tree));
    EXPECT_FALSE(Exists(tree + L"\\top.txt"));
    EXPECT_FALSE(Exists(tree + L"\\sub"));
    // Unlike the call above, this one removes the folder itself too and reports whether that
    // worked.
    EXPECT_TRUE(FileUtil::DeleteFolderTree(tree.c_str()));
    EXPECT_FALSE(Exists(tree));
}

TEST(FileUtil, DeletingATreeNeverFollowsFolderLinks) {
    ScratchFolder scratch;
    const std::wstring full = scratch.File(L"full");
    const std::wstring empty = scratch.File(L"empty");
    const std::wstring tree = scratch.File(L"tree");
    ASSERT_TRUE(CreateDirectoryW(full.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(empty.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(tree.c_str(), nullptr));
    WriteFile(full + L"\\keep.txt", "x");
    WriteFile(tree + L"\\own.txt", "x");
    // Two targets, because they can be harmed in different ways: following a link could delete the
    // content of the full folder, and could remove the empty one itself.
    FolderLink toFull(tree + L"\\toFull", full);
    FolderLink toEmpty(tree + L"\\toEmpty", empty);
    // Not each system or account can make folder links, so the test is skipped there and does not
    // fail.
    if (!toFull.IsMade() || !toEmpty.IsMade()) GTEST_SKIP() << "no folder links on this system";
    // Added to the failure messages, so they tell which sort of link was in use.
    const std::wstring& how = toFull.Kind();

    FileUtil::DeleteFolderContents(tree.c_str());
    EXPECT_FALSE(Exists(tree + L"\\own.txt")) << how;
    EXPECT_TRUE(Exists(full + L"\\keep.txt")) << how;
    EXPECT_TRUE(Exists(empty)) << how;

    // A tree that is itself a link: the link goes at most, never the content.
    const std::wstring linkTree = scratch.File(L"linkTree");
    FolderLink linkTreeLink(linkTree, full);
    ASSERT_TRUE(linkTreeLink.IsMade());
    // The result is not checked, since both removing the link and leaving it are accepted. Only
    // the file in the target counts.
    FileUtil::DeleteFolderTree(linkTree.c_str());
    EXPECT_TRUE(Exists(full + L"\\keep.txt")) << how;
}

TEST(FileUtil, MatchUserProfileOnlyAtComponentBoundary) {
    {
        // A match returns the length of the profile path, and C:\Users\bob has 12 characters. Case
        // is ignored. C:\Users\bobby\x starts with the same 12, but the next character is neither
        // a separator nor the end, so it gives -1.
        ScopedEnv profile(L"USERPROFILE", L"C:\\Users\\bob");
        const struct {
            const wchar_t* path;
            int expected;
        } cases[] = {
            {L"c:\\users\\BOB\\AppData", 12}, {L"C:\\Users\\bob", 12}, {L"C:\\Users\\bobby\\x", -1},
            {L"D:\\x", -1},                   {L"C:\\Use", -1},
        };
        for (const auto& c : cases) EXPECT_EQ(c.expected, FileUtil::MatchUserProfile(c.path)) << c.path;
    }
    // The block above has ended and put the old value back, so this object saves the real one and
    // not the test's.
    ScopedEnv unset(L"USERPROFILE", nullptr);
    EXPECT_EQ(-1, FileUtil::MatchUserProfile(L"C:\\Users\\bob"));
}

TEST(FileUtil, EnvironmentAndSystemFolders) {
    // Long enough to show that the value is not cut at a small fixed size.
    const std::wstring longValue(1000, L'v');
    {
        ScopedEnv set(L"TW_FILEUTIL_TEST", longValue.c_str());
        RcString value;
        EXPECT_TRUE(FileUtil::GetEnvVar(L"TW_FILEUTIL_TEST", value));
        EXPECT_EQ(longValue, value.Std());
    }
    RcString value = L"stale";
    // The variable went away with the block above. The text passed in must come back empty, so a
    // caller cannot take a stale value for a real one.
    EXPECT_FALSE(FileUtil::GetEnvVar(L"TW_FILEUTIL_TEST", value));
    EXPECT_TRUE(value.IsEmpty());

    wchar_t system[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryW(system, MAX_PATH));
    // Compared without regard to case, as Windows paths do not depend on it.
    EXPECT_EQ(0, FileUtil::GetSystemFolder().CompareNoCase(system));

    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    const RcString folder = FileUtil::GetTempFolder();
    EXPECT_STREQ(temp, folder);
    // The closing backslash is kept, so a file name can be added directly.
    EXPECT_EQ(L'\\', folder[folder.GetLength() - 1]);
}

}  // namespace
