/*
 * Tests the INI store that works on a file, and the cleanup done by UpdateChecker, with real files
 * in a scratch folder. WriteBytes and WriteUtf16 put down exact bytes, so a test controls the
 * encoding and the byte-order mark. The store is then asked for values, section names and first
 * bytes, and is made to write and delete. The last test checks whether a downloaded file outlives
 * its checker.
 */
#include "stubs/setup/bootstrapper/IniFile.h"

#include "platform/core/Holders.h"
#include "stubs/setup/bootstrapper/UpdateChecker.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

namespace {

// Returns nothing because ASSERT_TRUE needs a void function. The handle is closed on return, so
// the file can be opened without sharing afterwards.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.IsValid());
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// UTF-16LE with a byte-order mark, as the update file is written.
void WriteUtf16(const std::wstring& path, const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t ch : text) {
        // Low byte first: the letter A, 0x41, is written as 41 00.
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>(ch >> 8);
    }
    WriteBytes(path, bytes);
}

std::vector<std::wstring> SectionNames(IIniStore& store) {
    // The stale entry shows that the list is replaced, even for a missing file.
    std::vector<RcString> names = {L"stale"};
    store.GetSectionNames(names);
    std::vector<std::wstring> result;
    for (const RcString& name : names)
        result.push_back(name.Std());
    return result;
}

TEST(IniFile, ReadsValuesAndSectionsOfAnyLength) {
    ScratchFolder folder;
    const std::wstring path = folder.File(L"update.twu");
    const std::wstring longValue(300, L'v');
    std::wstring text = L"[A]\r\nLong=" + longValue + L"\r\nShort=1\r\n[B]\r\n";
    std::vector<std::wstring> manyNames;
    // Sixty names make 530 characters; with A, B and one terminator per name the list needs 594.
    for (int i = 0; i < 60; ++i) {
        manyNames.push_back(L"Section" + std::to_wstring(i));
        text += L"[" + manyNames.back() + L"]\r\nk=v\r\n";
    }
    WriteUtf16(path, text);

    IniFile file(path);
    RcString value;
    EXPECT_TRUE(file.GetValue(L"A", L"Long", value));
    EXPECT_EQ(longValue, value.Std());
    EXPECT_TRUE(file.GetValue(L"A", L"Short", value));
    EXPECT_EQ(L"1", value.Std());
    // A missing key empties the value, which held 1 from the lookup above.
    EXPECT_FALSE(file.GetValue(L"A", L"Missing", value));
    EXPECT_EQ(L"", value.Std());

    std::vector<std::wstring> expected = {L"A", L"B"};
    expected.insert(expected.end(), manyNames.begin(), manyNames.end());
    EXPECT_EQ(expected, SectionNames(file)) << "the name list outgrows the first buffer";
}

TEST(IniFile, MissingFileHasNothing) {
    ScratchFolder folder;
    IniFile file(folder.File(L"missing.ini"));
    EXPECT_TRUE(SectionNames(file).empty());
    RcString value = L"stale";
    EXPECT_FALSE(file.GetValue(L"A", L"k", value));
    EXPECT_EQ(L"", value.Std());
    BYTE bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), file.ReadFirstBytes(bytes));
    EXPECT_FALSE(file.DeleteFile());
}

TEST(IniFile, ReadFirstBytes) {
    ScratchFolder folder;
    const std::wstring path = folder.File(L"bom.ini");

    // The length is given because the bytes contain zeros, at which a string built from the
    // literal alone would stop.
    WriteBytes(path, std::string("\xFF\xFE[\0A\0", 6));
    IniFile file(path);
    BYTE bytes[4] = {};
    EXPECT_EQ(0u, file.ReadFirstBytes(bytes));
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0xFE, '[', 0}), std::vector<BYTE>(bytes, bytes + 4));

    // The last read left a bracket in the third byte, so the zero expected there shows that the
    // buffer is cleared.
    WriteBytes(path, "\xFF\xFE");
    EXPECT_EQ(0u, file.ReadFirstBytes(bytes)) << "a short file is no error";
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0xFE, 0, 0}), std::vector<BYTE>(bytes, bytes + 4));

    // The file is opened without sharing: a writer elsewhere makes it fail.
    ScopedHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.IsValid());
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), file.ReadFirstBytes(bytes));
}

TEST(IniFile, WritesAndDeletes) {
    ScratchFolder folder;
    const std::wstring path = folder.File(L"written.ini");
    IniFile file(path);
    // The file does not exist yet; the write creates it.
    EXPECT_TRUE(file.WriteValue(L"S", L"k", L"value"));
    RcString value;
    EXPECT_TRUE(file.GetValue(L"S", L"k", value));
    EXPECT_EQ(L"value", value.Std());
    EXPECT_TRUE(file.DeleteFile());
    EXPECT_FALSE(PathExists(path));
}

TEST(UpdateChecker, DestructorDeletesTheDownloadedFile) {
    ScratchFolder folder;
    const std::wstring path = folder.File(L"downloaded.twu");
    WriteBytes(path, "x");
    {
        UpdateChecker checker(7, L"https://updates.example/app.twu", L"2.1.0.7");
        EXPECT_EQ(7u, checker.GetCallerValue());
        EXPECT_EQ(L"https://updates.example/app.twu", checker.GetUpdatesUrl().Std());
        EXPECT_EQ(VersionNumber(2, 1, 0, 7), checker.GetCurrentVersion());
        EXPECT_EQ(0, checker.CheckForUpdates());
        // Hands the file over: the checker deletes this path when the block ends.
        checker.SetUpdateFilePath(path);
    }
    EXPECT_FALSE(PathExists(path));

    // Without a downloaded file nothing is deleted.
    WriteBytes(path, "x");
    { UpdateChecker checker(0, L"", L"not a version"); }
    // The file was written anew after the first deletion, and this checker was given no path. A
    // version text that is no version does not stop its construction.
    EXPECT_TRUE(PathExists(path));
}

}  // namespace
