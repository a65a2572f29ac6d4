/*
 * Checks the helpers that find the temporary folder and make files and folders in it, by looking
 * at the real file system after each call. Small probes tell files, folders and empty folders
 * apart. Tests that work in the system's temporary folder delete what they made, while the failure
 * cases run in a scratch folder.
 */
#include "platform/core/TempFolder.h"

#include "platform/core/PathUtil.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The failure value has all bits set, the directory bit included, so without the first check a
    // missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A folder that can't be listed also counts as empty, so a caller that needs it to exist must
// check that separately.
bool IsEmptyFolder(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    bool empty = true;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            // A listing normally contains these two entries even when the folder holds nothing.
            if (name != L"." && name != L"..") empty = false;
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return empty;
}

TEST(TempFolder, GetTempDirIsTheSystemFolderWithoutBackslash) {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    const std::wstring dir = GetTempDir();
    EXPECT_EQ(PathUtil::Normalize(temp), dir);
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(L'\\', dir.back());
}

TEST(TempFolder, SystemTempPathMayBeLongerThanMaxPath) {
    wchar_t old[MAX_PATH];
    ASSERT_NE(0u, GetEnvironmentVariableW(L"TMP", old, MAX_PATH));
    // 304 characters in all, more than MAX_PATH, which is 260.
    const std::wstring longTemp = L"C:\\" + std::wstring(300, L't') + L"\\";
    SetEnvironmentVariableW(L"TMP", longTemp.c_str());
    const std::wstring answer = GetSystemTempPath();
    // Read at once, because the next call may change the last error.
    const DWORD error = GetLastError();
    // TMP belongs to the whole process, so it is put back before the skip or a failed check can
    // leave the test.
    SetEnvironmentVariableW(L"TMP", old);
    if (answer.empty() && error == ERROR_FILENAME_EXCED_RANGE) {
        GTEST_SKIP() << "Wine's GetTempPathW fails (206) for a folder past MAX_PATH instead of giving its length";
    }
    EXPECT_EQ(longTemp, answer);
}

TEST(TempFolder, NamedFoldersAreSharedPerName) {
    const std::wstring first = GetNamedTempDir(L"twA-named");
    const std::wstring again = GetNamedTempDir(L"twA-named");
    const std::wstring other = GetNamedTempDir(L"twB-named");
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_TRUE(IsFolder(first)) << first;
    EXPECT_TRUE(IsFolder(other)) << other;
    EXPECT_EQ(GetTempDir(), PathUtil::GetParent(first));
    // Only the first three characters are compared, so the test doesn't rely on the rest of the
    // folder's name.
    EXPECT_EQ(0, PathUtil::GetFileName(first).compare(0, 3, L"twA")) << first;

    const std::wstring file = MakeTempFilePath(L"tw", L"", L"twA-named");
    EXPECT_EQ(first, PathUtil::GetParent(file));
    // RemoveDirectoryW removes only empty folders, so the file has to go first.
    DeleteFileW(file.c_str());
    RemoveDirectoryW(first.c_str());
    RemoveDirectoryW(other.c_str());
}

TEST(TempFolder, MakeTempFilePathGivesTheExtension) {
    // The extension may come with or without its dot, and an empty one leaves the .tmp of the
    // temporary name.
    const struct {
        const wchar_t* extension;
        const wchar_t* expected;
    } cases[] = {{L".bat", L".bat"}, {L"bat", L".bat"}, {L"", L".tmp"}};
    for (const auto& c : cases) {
        const std::wstring path = MakeTempFilePath(L"twx", c.extension);
        ASSERT_FALSE(path.empty()) << c.extension;
        EXPECT_EQ(c.expected, PathUtil::GetExtension(path)) << path;
        EXPECT_EQ(GetTempDir(), PathUtil::GetParent(path)) << path;
        EXPECT_TRUE(IsFile(path)) << path;
        // The file made under the temporary name was moved, not copied.
        EXPECT_TRUE(c.extension[0] == L'\0' || !IsFile(PathUtil::ReplaceExtension(path, L"tmp"))) << path;
        DeleteFileW(path.c_str());
    }
}

// Windows doesn't allow < in a file name, which makes the rename fail each time. Failure is
// reported as an empty path, and the file made before the rename must be gone too. A missing
// folder fails the same way, with or without an extension.
TEST(TempFolder, CreateTempFileFailsCleanly) {
    ScratchFolder scratch;
    // The rename can never succeed: the retries end and nothing is left.
    EXPECT_EQ(L"", CreateTempFile(scratch.Path(), L"tw", L"b<d"));
    EXPECT_TRUE(IsEmptyFolder(scratch.Path()));
    EXPECT_EQ(L"", CreateTempFile(scratch.File(L"missing"), L"tw", L"log"));
    EXPECT_EQ(L"", CreateTempFile(scratch.File(L"missing"), L"tw"));

    const std::wstring made = CreateTempFile(scratch.Path(), L"tw", L"log");
    EXPECT_EQ(scratch.Path(), PathUtil::GetParent(made));
    EXPECT_EQ(L".log", PathUtil::GetExtension(made));
}

TEST(TempFolder, MakeUniqueTempFolderMakesAnEmptyFolder) {
    const std::wstring first = MakeUniqueTempFolder(L"twu");
    const std::wstring second = MakeUniqueTempFolder(L"twu");
    // The same prefix must give a different folder on each call, unlike GetNamedTempDir, which
    // returns the same one per name.
    EXPECT_NE(first, second);
    EXPECT_TRUE(IsFolder(first));
    EXPECT_TRUE(IsEmptyFolder(first));
    RemoveDirectoryW(first.c_str());
    RemoveDirectoryW(second.c_str());
}

}  // namespace
