/*
 * Checks the rules for names stored in a payload, the parsing of the file table, and how Open
 * turns bad tables into result codes. The parser is called on bytes in memory first, then the
 * extractor is run on whole fixtures, where 5 stands for refused content and 2 for a failed read.
 * Truncated tables have a result of their own, so a caller can fetch more bytes and try again.
 */
#include "stubs/setup/bootstrapper/PayloadTables.h"

#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/bootstrapper/PayloadFooter.h"
#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PayloadTables, NamesThatWouldLeaveTheirFolderAreRefused) {
    struct Case {
        const wchar_t* name;
        bool safe;
    };
    // A part made up of dots alone is refused, while dots next to other characters are fine, as in
    // .config and a..b. Colons are refused anywhere, which covers drives as well as streams. The
    // last literal is split because \x01b would be read as one escape.
    const Case cases[] = {
        {L"pkg.msi", true},
        {L"1234567\\files.zip", true},
        {L"a\\b\\c.txt", true},
        {L".config", true},
        {L"a..b\\c", true},
        {L"", false},
        {L"\\evil", false},
        {L"/evil", false},
        {L"\\\\srv\\share\\x", false},
        {L"C:\\evil", false},
        {L"C:evil", false},
        {L"pkg.msi:stream", false},
        {L"..", false},
        {L"..\\evil", false},
        {L"a\\..\\..\\evil", false},
        {L"a/../evil", false},
        {L"a\\...\\evil", false},
        {L".", false},
        {L"a\\.\\b", false},
        {L"a\\\\b", false},
        {L"folder\\", false},
        {L"a\x01" L"b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.safe, IsSafeRelativeName(c.name, wcslen(c.name))) << testing::PrintToString(std::wstring(c.name));
    }
}

TEST(PayloadTables, ATableCutShortAsksForMoreBytes) {
    const std::vector<uint8_t> bytes = ReadWholeFile(PayloadFixture(L"footer-end"));
    ASSERT_FALSE(bytes.empty());
    PayloadFooter footer;
    ASSERT_EQ(0, ParsePayloadFooter(bytes.data() + bytes.size() - 74, 74, static_cast<int64_t>(bytes.size() - 74), footer));
    const size_t table = static_cast<size_t>(footer.Position(footer.fileTableOffset));
    // In this fixture the name/value table directly follows the file table, so the distance
    // between them is the table's size.
    const size_t tableSize = static_cast<size_t>(footer.Position(footer.nameValueTableOffset)) - table;
    // Cuts at the very start, within the data and one byte before the end must give the same
    // answer.
    for (size_t cut : {size_t(0), size_t(10), size_t(24), tableSize - 1}) {
        std::vector<PayloadEntry> entries;
        size_t used = 0;
        EXPECT_EQ(TableParse::kTruncated, ParseFileTable(bytes.data() + table, cut, footer.entryCount, entries, used))
            << cut;
    }
    std::vector<PayloadEntry> entries;
    size_t used = 0;
    EXPECT_EQ(TableParse::kOk, ParseFileTable(bytes.data() + table, tableSize, footer.entryCount, entries, used));
    // The parser reports exactly how many bytes the table took, not how many it was offered.
    EXPECT_EQ(tableSize, used);
}

TEST(PayloadTables, OpenRefusesDamagedTables) {
    struct Case {
        const wchar_t* fixture;
        int result;
    };
    // The names in the name/value table are held to the same rule as those in the file table:
    // footer-externaldotdot is refused with 5 as well.
    const Case cases[] = {
        {L"footer-end", 0},        {L"footer-moved", 0},     {L"footer-external", 0},
        {L"footer-emptyname", 2},  {L"footer-dotdot", 5},    {L"footer-drive", 5},
        {L"footer-absolute", 5},   {L"footer-stream", 5},    {L"footer-slashdots", 5},
        {L"footer-externaldotdot", 5}, {L"footer-version99", 5},
    };
    for (const Case& c : cases) {
        PayloadExtractor extractor;
        ASSERT_EQ(0, extractor.GetPackagePath(PayloadFixture(c.fixture)));
        EXPECT_EQ(c.result, extractor.Open()) << testing::PrintToString(std::wstring(c.fixture));
        if (c.result == 2) {
            EXPECT_FALSE(extractor.GetLastErrorText().IsEmpty());
        }
    }
}

TEST(PayloadTables, OpenReadsBothTables) {
    PayloadExtractor extractor;
    ASSERT_EQ(0, extractor.GetPackagePath(PayloadFixture(L"footer-external")));
    ASSERT_EQ(0, extractor.Open());
    EXPECT_EQ(0, extractor.GetEntryCount());
    ASSERT_EQ(2, extractor.GetNameValueCount());
    // The argument is a key and the result an index: key 0 sits at index 1, which GetNameValue
    // then takes.
    EXPECT_EQ(1, extractor.FindNameValue(0));
    EXPECT_EQ(-1, extractor.FindNameValue(7));
    EXPECT_EQ(L"product.msi", extractor.GetNameValue(1).name.Std());
    EXPECT_EQ(extractor.GetPackageFolder() + L"product.msi", extractor.GetBesidePath(L"product.msi"));
}

TEST(PayloadTables, AMissingFileIsAReadFailureWithText) {
    PayloadExtractor extractor;
    // Setting the path succeeds for a file that does not exist; the failure first shows in Open.
    ASSERT_EQ(0, extractor.GetPackagePath(PayloadFixture(L"no-such-fixture")));
    EXPECT_EQ(2, extractor.Open());
    EXPECT_NE(-1, extractor.GetLastErrorText().Find(L"no-such-fixture.exe"));
    EXPECT_FALSE(extractor.IsOpened());
}

}  // namespace
