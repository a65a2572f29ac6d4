/*
 * Checks the functions that decide where a download goes and whether it is needed at all. A file
 * name is taken from the address, a folder setting can add a subfolder or replace the name, and
 * file addresses are turned into local or network paths. The last test combines these against real
 * files in a scratch folder. Apart from that one, the tests only work on strings.
 */
#include "stubs/setup/prerequisites/DownloadTargets.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace {

// Writes text as the whole file.
}  // namespace

TEST(DownloadTargets, FileNamesComeFromThePathOfTheAddress) {
    // Long enough that the search for a separator from the end gives up before reaching the slash.
    const std::wstring longName(50, L'n');
    struct Case {
        std::wstring url;
        std::wstring name;
    } cases[] = {
        {L"http://example.com/files/setup.exe?lang=1033", L"setup.exe"},
        {L"http://example.com/get.php?u=http://mirror.example.com/real.exe", L"get.php"},
        {L"https://example.com/a/b/vcredist_x86.exe", L"vcredist_x86.exe"},
        {L"http://example.com/dl/package", L"package"},
        {L"http://example.com", L"example.com"},
        // The last dot of the path decides, also in a folder name.
        {L"http://example.com/a.b/noext", L"a.b"},
        {L"http://example.com/setup.exe?from=/a/b", L"setup.exe"},
        {L"http://example.com/x.msi|extra", L"x.msi"},
        // No separator within 40 characters: the last 41 characters are kept.
        {L"http://example.com/" + longName + L".exe", longName.substr(13) + L".exe"},
        {L"short.exe", L"short.exe"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, GetFileNameFromUrl(c.url.c_str()).Std()) << c.url;
    }
    // The name has 50 + 4 = 54 characters; the first 13 are dropped and 41 remain, that is 37
    // letters and ".exe".
    EXPECT_EQ(41, GetFileNameFromUrl((L"http://example.com/" + longName + L".exe").c_str()).GetLength());
}

TEST(DownloadTargets, LocalFileAddressesNeedNoDownload) {
    // The prefix is matched without regard to case and returned in lower case. The rest of the
    // address becomes the path, with backslashes for slashes. Both results are empty when the
    // address does not start with a known file prefix, even if one occurs further on.
    struct Case {
        const wchar_t* url;
        const wchar_t* prefix;
        const wchar_t* path;
    } cases[] = {
        {L"FILE:///D:/x.exe", L"file:///", L"D:\\x.exe"},
        {L"file:///C:/Setup/a.exe", L"file:///", L"C:\\Setup\\a.exe"},
        {L"File://C:/b.exe", L"file://", L"C:\\b.exe"},
        // A host after "file://" is a network path.
        {L"file://server/share/c.exe", L"file://", L"\\\\server\\share\\c.exe"},
        {L"http://example.com/x.exe", L"", L""},
        {L"ftp://file:///x", L"", L""},
        {L"file:/x.exe", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.prefix, FindFileUrlPrefix(c.url).Std()) << c.url;
        EXPECT_EQ(c.path, GetFileUrlPath(c.url).Std()) << c.url;
    }
}

// The setting reads "subfolder?name". Without a question mark the whole of it is the subfolder. If
// either side is empty, the download folder itself or the name from the address is used: "sub?"
// gives "C:\Dl\sub\x.msi". Backslashes are added only where they are missing.
TEST(DownloadTargets, TargetPathsJoinFolderSubfolderAndName) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* setting;
        const wchar_t* path;
    } cases[] = {
        {L"C:\\Dl", L"", L"C:\\Dl\\x.msi"},
        {L"C:\\Dl\\", L"", L"C:\\Dl\\x.msi"},
        {L"C:\\Dl", L"sub?y.exe", L"C:\\Dl\\sub\\y.exe"},
        {L"C:\\Dl", L"sub", L"C:\\Dl\\sub\\x.msi"},
        {L"C:\\Dl", L"sub\\deeper\\", L"C:\\Dl\\sub\\deeper\\x.msi"},
        {L"C:\\Dl", L"?only.exe", L"C:\\Dl\\only.exe"},
        {L"C:\\Dl", L"sub?", L"C:\\Dl\\sub\\x.msi"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.path, MakeDownloadTargetPath(c.folder, L"http://example.com/pkg/x.msi", c.setting).Std())
            << c.folder << L" " << c.setting;
    }
}

TEST(DownloadTargets, TargetIsPresentOnlyWithTheExpectedSize) {
    ScratchFolder folder;
    CreateDirectoryW(folder.File(L"sub").c_str(), nullptr);
    CreateDirectoryW(folder.File(L"dir.exe").c_str(), nullptr);
    // Five bytes long, the size the cases below are measured against.
    WriteTextFile(folder.File(L"sub\\y.exe"), "12345");
    struct Case {
        const wchar_t* location;
        const wchar_t* setting;
        // 0 accepts a file of any size.
        uint64_t exactSize;
        bool present;
    } cases[] = {
        {L"http://example.com/x.exe", L"sub?y.exe", 5, true},
        // 4 GiB + 5 must not pass a 5-byte file on its low 32 bits.
        {L"http://example.com/x.exe", L"sub?y.exe", (uint64_t{1} << 32) + 5, false},
        {L"http://example.com/x.exe", L"sub?y.exe", 0, true},
        {L"http://example.com/x.exe", L"sub?y.exe", 6, false},
        {L"http://example.com/y.exe", L"", 0, false},
        {L"http://example.com/dir.exe", L"", 0, false},  // a folder is no download
        {L"file:///C:/tw-not-there/z.exe", L"", 7, true},
    };
    // The file must lie exactly where the setting leads: "y.exe" with an empty setting is looked
    // for in the folder itself and not found, although it exists in "sub". A file address counts
    // as present without a look at the disk, so neither its missing file nor the size 7 matters.
    for (const Case& c : cases) {
        Prerequisite prerequisite;
        prerequisite.Location = c.location;
        prerequisite.Folder = c.setting;
        prerequisite.ExactSize = c.exactSize;
        EXPECT_EQ(c.present, IsDownloadTargetPresent(folder.Path().c_str(), prerequisite))
            << c.location << L" " << c.exactSize;
    }
}
