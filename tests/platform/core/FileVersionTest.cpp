/*
 * Checks version queries against DLLs of the running system, so the expected numbers are read at
 * run time instead of being written down. GetFileVersion supplies the reference with which the
 * results of GetDllVersion and GetWinInetVersion are compared, and text files or absent names in a
 * ScratchFolder serve as failing inputs. The VersionQueryFile tests follow a temporary copy from
 * the constructor to its end, by destructor or by SetPath, and look on the disk to see that it is
 * gone.
 */
#include "platform/core/FileVersion.h"
#include "platform/core/VersionQueryFile.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <fstream>

namespace {

std::wstring SystemFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

std::wstring WriteTextFile(const ScratchFolder& folder, const wchar_t* name) {
    std::wstring path = folder.File(name);
    // The stream is an unnamed temporary, so it is flushed and closed at the end of this
    // statement, before a caller opens the path.
    std::ofstream(path.c_str()) << "no version resource here";
    return path;
}

int CountTempFiles(const wchar_t* pattern) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((std::wstring(temp) + pattern).c_str(), &data);
    // No match at all arrives as an invalid handle, which here means a count of 0.
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    // FindFirstFileW has already delivered one entry, so it is counted before the next one is
    // asked for.
    do
        ++count;
    while (FindNextFileW(find, &data));
    FindClose(find);
    return count;
}

TEST(FileVersion, ReadsFixedVersionOrReportsTheError) {
    ScratchFolder folder;
    DWORD ms = 0, ls = 0;
    EXPECT_EQ(0u, GetFileVersion(SystemFile(L"kernel32.dll").c_str(), &ms, &ls));
    EXPECT_NE(0u, ms);
    // Both outputs are optional: with two null pointers the call still reports success.
    EXPECT_EQ(0u, GetFileVersion(SystemFile(L"kernel32.dll").c_str(), nullptr, nullptr));

    struct Case {
        std::wstring path;
        DWORD expected;  // 0: any error code
    };
    const Case failures[] = {
        {folder.File(L"missing.dll"), ERROR_FILE_NOT_FOUND},
        {WriteTextFile(folder, L"plain.txt"), 0},
        {L"", 0},
    };
    for (const Case& c : failures) {
        // Two different marker values, so the checks below show that a failed call writes neither
        // output.
        DWORD failMs = 0xAAAA, failLs = 0xBBBB;
        DWORD rc = GetFileVersion(c.path.c_str(), &failMs, &failLs);
        EXPECT_NE(0u, rc) << c.path;
        if (c.expected) {
            EXPECT_EQ(c.expected, rc) << c.path;
        }
        EXPECT_EQ(0xAAAAu, failMs) << c.path;
        EXPECT_EQ(0xBBBBu, failLs) << c.path;
    }
}

TEST(FileVersion, LibraryVersions) {
    DWORD major = 99, minor = 99;
    EXPECT_TRUE(GetDllVersion(L"comctl32.dll", &major, &minor));  // answers through DllGetVersion
    EXPECT_GE(major, 5u);

    DWORD ms = 0;
    ASSERT_EQ(0u, GetFileVersion(SystemFile(L"kernel32.dll").c_str(), &ms, nullptr));
    major = minor = 99;
    EXPECT_TRUE(GetDllVersion(L"kernel32.dll", &major, &minor));  // no DllGetVersion: the file version
    // The high word of ms holds the major number: 0x000A0000 gives 10. The minor number from this
    // fallback is held to 0, unlike the wininet check below, which compares it with the low word.
    EXPECT_EQ(static_cast<DWORD>(HIWORD(ms)), major);
    EXPECT_EQ(0u, minor);

    EXPECT_FALSE(GetDllVersion(L"tw_no_such_library.dll", &major, &minor));

    ASSERT_EQ(0u, GetFileVersion(SystemFile(L"wininet.dll").c_str(), &ms, nullptr));
    EXPECT_TRUE(GetWinInetVersion(&major, &minor));
    EXPECT_EQ(static_cast<DWORD>(HIWORD(ms)), major);
    EXPECT_EQ(static_cast<DWORD>(LOWORD(ms)), minor);
}

TEST(FileVersion, ProductNameReplacesThePathOnlyWhenNamed) {
    RcString named(SystemFile(L"wininet.dll").c_str());
    EXPECT_TRUE(GetFileProductName(named));
    EXPECT_FALSE(named.IsEmpty());
    // The string is both input and output: the path goes in and the product name comes out. Find
    // gives -1 when no trace of the file name remains.
    EXPECT_EQ(-1, named.Find(L"wininet.dll"));

    ScratchFolder folder;
    for (const std::wstring& path : {WriteTextFile(folder, L"plain.txt"), folder.File(L"missing.exe")}) {
        RcString text(path.c_str());
        EXPECT_FALSE(GetFileProductName(text)) << path;
        EXPECT_EQ(path, text.Std());
    }
}

TEST(VersionQueryFile, CopiesOnlyFilesUnderTheWindowsFolder) {
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    // A lower-case spelling of the folder is joined to the rest of the kernel32 path in the second
    // case, which shows that the folder test ignores case. With "C:\Windows" the first 10
    // characters are swapped.
    std::wstring lower(windows);
    for (wchar_t& ch : lower)
        ch = static_cast<wchar_t>(towlower(ch));
    ScratchFolder folder;
    std::wstring outside = WriteTextFile(folder, L"outside.txt");
    const std::wstring kernel32 = SystemFile(L"kernel32.dll");

    struct Case {
        std::wstring path;
        bool copySystemFiles;
        bool copied;
    };
    const Case cases[] = {
        {kernel32, true, true},
        {lower + kernel32.substr(lower.size()), true, true},
        {kernel32, false, false},
        {outside, true, false},
        {std::wstring(windows) + L"\\tw_missing_file.dll", true, false},
    };
    // Taken before the loop, so matching files left by other programs do not disturb the
    // comparison at the end.
    const int before = CountTempFiles(L"shi*.tmp");
    for (const Case& c : cases) {
        std::wstring copyPath;
        {
            // The inner block ends the life of query, while copyPath outlives it for the check
            // that the copy was deleted.
            VersionQueryFile query(c.path, c.copySystemFiles);
            EXPECT_EQ(c.copied, query.IsTemporaryCopy()) << c.path;
            copyPath = query.GetPath();
            if (!c.copied) {
                EXPECT_EQ(c.path, copyPath);
                // Skips the deletion check below, because the path is then the caller's own file,
                // which has to stay.
                continue;
            }
            // The system keeps only the first three letters of "shim_clone".
            EXPECT_NE(std::wstring::npos, copyPath.find(L"\\shi")) << copyPath;
            DWORD copyMs = 0, copyLs = 0, ms = 0, ls = 0;
            EXPECT_EQ(0u, GetFileVersion(copyPath.c_str(), &copyMs, &copyLs));
            EXPECT_EQ(0u, GetFileVersion(c.path.c_str(), &ms, &ls));
            EXPECT_EQ(ms, copyMs);
            EXPECT_EQ(ls, copyLs);
        }
        EXPECT_FALSE(PathExists(copyPath)) << copyPath;
    }
    EXPECT_EQ(before, CountTempFiles(L"shi*.tmp")) << "a failed copy leaves no reserved file";
}

TEST(VersionQueryFile, SetPathDropsTheCopyAndNeverDeletesTheNewPath) {
    ScratchFolder folder;
    std::wstring other = WriteTextFile(folder, L"other.txt");
    std::wstring copy;
    {
        VersionQueryFile query(SystemFile(L"kernel32.dll"), true);
        ASSERT_TRUE(query.IsTemporaryCopy());
        // Must be read before SetPath, after which GetPath answers the new path.
        copy = query.GetPath();
        query.SetPath(other);
        EXPECT_FALSE(PathExists(copy));
        EXPECT_FALSE(query.IsTemporaryCopy());
        EXPECT_EQ(other, query.GetPath());
    }
    // The destructor has run by now with the new path set, and that file must survive it.
    EXPECT_TRUE(PathExists(other));
}

}  // namespace
