// How the update check reads the update file: the marker, the version
// rules of a section and the choice of the first section that applies.
#include "stubs/setup/bootstrapper/UpdateChecker.h"

#include "platform/core/Holders.h"
#include "stubs/setup/bootstrapper/IniFile.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace {

// Share mode 0 keeps any other open out until the handle is closed at the end of this helper, so
// the checker reads the file only after it returns. A failed ASSERT leaves just this helper: the
// calling test runs on with an absent or incomplete file.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.IsValid());
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// Gives the byte order mark FF FE, then each character with its low byte first: L';' (0x003B)
// becomes 3B 00. No terminating zero is added.
std::string Utf16(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t ch : text) {
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>(ch >> 8);
    }
    return bytes;
}

VersionNumber Version(const wchar_t* text) {
    VersionNumber version;
    version.Parse(text);
    return version;
}

}  // namespace

TEST(UpdateCheckRules, VersionListEntriesAndTheirOperators) {
    struct Case {
        const wchar_t* list;
        const wchar_t* current;
        bool matches;
    } cases[] = {
        {L"<1.5;=2.0", L"1.4.9.0", true},
        {L"<1.5;=2.0", L"2.0.0.0", true},
        {L"<1.5;=2.0", L"1.5.0.0", false},
        {L"<=1.5", L"1.5.0.0", true},  // not "<" before "=1.5"
        {L">=2.0", L"2.0.0.0", true},
        {L">=2.0", L"1.9.9.9", false},
        {L">1.0", L"1.0.0.0", false},
        {L">1.0", L"1.0.0.1", true},
        {L"1.2", L"1.2.0.0", true},  // no operator: equal
        {L"1.2", L"1.2.0.1", false},
        {L";;<1.0", L"0.9.0.0", true},  // empty entries are passed over
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.matches, UpdateChecker::MatchesVersionList(c.list, Version(c.current)))
            << c.list << " / " << c.current;
}

TEST(UpdateCheckRules, MarkerAndPlainFileNames) {
    EXPECT_TRUE(UpdateChecker::HasUpdateMarker(";twu; updates\r\n"));
    EXPECT_TRUE(UpdateChecker::HasUpdateMarker(Utf16(L";twu;\r\n")));
    // The marker counts only at the very start of the file, not on a later line.
    EXPECT_FALSE(UpdateChecker::HasUpdateMarker("[1.0]\r\n;twu;"));
    // The text ends inside the marker, so a matching beginning is not enough.
    EXPECT_FALSE(UpdateChecker::HasUpdateMarker(Utf16(L";tw")));
    EXPECT_FALSE(UpdateChecker::HasUpdateMarker(Utf16(L"[a];twu;")));
    EXPECT_FALSE(UpdateChecker::HasUpdateMarker(""));

    // Two dots within a name are harmless; only a name that is nothing but dots is refused below.
    for (const wchar_t* plain : {L"new.exe", L"setup 2.msi", L"a..b.exe"})
        EXPECT_TRUE(UpdateChecker::IsPlainFileName(plain)) << plain;
    // "C:x.exe" has no slash or backslash, yet its colon makes it a path relative to the current
    // folder of drive C.
    for (const wchar_t* unsafe : {L"", L".", L"..", L"..\\x.exe", L"sub/x.exe", L"C:x.exe", L"\\\\host\\x.exe"})
        EXPECT_FALSE(UpdateChecker::IsPlainFileName(unsafe)) << unsafe;
}

TEST(UpdateCheckRules, FirstApplyingSectionOfTheFileWins) {
    const std::wstring sections =
        L"[old]\r\nProductVersion=1.0.0.0\r\nURL=http://h/old.exe\r\nSize=5\r\n"
        L"[nosize]\r\nProductVersion=3.0.0.0\r\nURL=http://h/nosize.exe\r\n"
        L"[escape]\r\nProductVersion=3.0.0.0\r\nURL=http://h/x.exe\r\nSize=5\r\nServerFileName=..\\x.exe\r\n"
        L"[ranged]\r\nProductVersion=2.0.0.0\r\nUpdatedApplicationVersions=<1.5;=2.0\r\n"
        L"URL=http://h/new.exe\r\nSize=1000\r\nServerFileName=new.exe\r\n"
        L"[patch]\r\nProductVersion=2.5.0.0\r\nFlags=IsPatch\r\nUpdatedApplicationVersions==9.9\r\n"
        L"URL=http://h/patch.exe\r\nSize=7\r\n";
    struct Case {
        const wchar_t* current;
        std::string bytes;
        const wchar_t* version;  // null: none applies
    } cases[] = {
        {L"1.4.9.0", Utf16(L";twu;\r\n" + sections), L"2.0.0.0"},
        {L"1.5.0.0", Utf16(L";twu;\r\n" + sections), L"2.5.0.0"},  // outside the list: the patch
        {L"2.5.0.0", Utf16(L";twu;\r\n" + sections), nullptr},     // equal is not newer
        {L"1.4.9.0", Utf16(L"; no marker\r\n" + sections), nullptr},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        const std::wstring path = folder.File(L"updates.twu");
        WriteBytes(path, c.bytes);
        UpdateChecker checker(0, L"", c.current);
        checker.SetUpdateFilePath(path);
        const bool found = checker.ReadUpdateFile();
        EXPECT_EQ(c.version != nullptr, found) << c.current;
        // A mismatch was already reported above; this guard keeps a null version out of the string
        // comparison.
        if (found && c.version) {
            EXPECT_EQ(c.version, checker.GetOffer().Version.Std()) << c.current;
        }
        checker.SetUpdateFilePath(L"");
    }

    UpdateChecker checker(0, L"", L"1.4.9.0");
    checker.SetUpdateFilePath(folder.File(L"updates.twu"));
    // The last round of the loop left a file without the marker, so the sections are written again
    // before the other fields of the offer are checked.
    WriteBytes(checker.GetUpdateFilePath().Std(), Utf16(L";twu;\r\n" + sections));
    ASSERT_TRUE(checker.ReadUpdateFile());
    EXPECT_EQ(L"http://h/new.exe", checker.GetOffer().Url.Std());
    EXPECT_EQ(1000u, checker.GetOffer().Size);
    EXPECT_EQ(L"new.exe", checker.GetOffer().ServerFileName.Std());
}

TEST(UpdateCheckRules, AnsiFileAndMissingFile) {
    ScratchFolder folder;
    const std::wstring path = folder.File(L"updates.twu");
    // Without a byte order mark the file is read as single bytes. The section has neither
    // UpdatedApplicationVersions nor ServerFileName and still applies, so both are optional.
    WriteBytes(path, ";twu;\r\n[u]\r\nProductVersion=1.2.0.0\r\nURL=http://h/n.exe\r\nSize=3\r\n");
    UpdateChecker checker(0, L"", L"1.1.9.9");
    checker.SetUpdateFilePath(path);
    EXPECT_TRUE(checker.ReadUpdateFile());
    // The same checker has just found an update; that earlier success must not show in the answer
    // for a missing file.
    checker.SetUpdateFilePath(folder.File(L"missing.twu"));
    EXPECT_FALSE(checker.ReadUpdateFile());
    checker.SetUpdateFilePath(L"");
}
