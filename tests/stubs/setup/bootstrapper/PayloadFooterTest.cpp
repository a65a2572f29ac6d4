/*
 * Checks how the footer is found by searching backwards from the end of a file, and how its record
 * is parsed. The files are loaded into memory and read through MemoryReader, so positions before
 * the start fail just as on disk. In the results, 2 means that no complete footer could be read
 * and 5 that a record was found but refused. A footer that is found must also lead to the file
 * table and the data.
 */
#include "stubs/setup/bootstrapper/PayloadFooter.h"

#include "stubs/setup/bootstrapper/PayloadFormat.h"
#include "stubs/setup/bootstrapper/PayloadTables.h"
#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A reader over bytes in memory that fails outside them, as a seek would.
PayloadReadAt MemoryReader(const std::vector<uint8_t>& bytes) {
    // Holds bytes by reference, so the vector must outlive the reader. The negative check comes
    // first because the cast would turn -1 into a huge position.
    return [&bytes](int64_t position, void* buffer, uint32_t count) {
        if (position < 0 || static_cast<uint64_t>(position) + count > bytes.size()) return false;
        std::memcpy(buffer, bytes.data() + position, count);
        return true;
    };
}

// Walks down from the last place where the magic still fits: with 20 bytes and a magic of 10, the
// first i tried is 10. The input needs at least kMagicLength - 1 bytes, or the unsigned start
// value wraps around.
int64_t LastMagic(const std::vector<uint8_t>& bytes) {
    for (size_t i = bytes.size() - PayloadFormat::kMagicLength + 1; i-- > 0;) {
        if (std::memcmp(bytes.data() + i, "VADORIRADO", PayloadFormat::kMagicLength) == 0) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

struct FooterCase {
    const wchar_t* fixture;
    int result;
    int64_t base;
    const wchar_t* id;
    int straddledWindow;  // the magic crosses the start of this search window (0: none)
};

const FooterCase kFooterCases[] = {
    {L"footer-end", 0, 0, L"F0000000000000000000000000000001", 0},
    {L"footer-trailing", 0, 0, L"F0000000000000000000000000000002", 0},
    {L"footer-straddle1", 0, 0, L"F0000000000000000000000000000003", 1},
    {L"footer-straddle2", 0, 0, L"F0000000000000000000000000000004", 2},
    {L"footer-twomagics", 0, 0, L"F0000000000000000000000000000005", 0},
    {L"footer-magicafter", 5, 0, nullptr, 0},
    {L"footer-moved", 0, 777, L"F0000000000000000000000000000007", 0},
    {L"footer-version99", 5, 0, nullptr, 0},
};

class PayloadFooterCases : public testing::TestWithParam<FooterCase> {};

TEST_P(PayloadFooterCases, FindsTheFooterNearestTheEnd) {
    const FooterCase& c = GetParam();
    const std::vector<uint8_t> bytes = ReadWholeFile(PayloadFixture(c.fixture));
    ASSERT_FALSE(bytes.empty());
    const int64_t size = static_cast<int64_t>(bytes.size());
    // Proves that the fixture really tests the crossing. For a window starting at 4000, the
    // 10-byte magic must begin between 3991 and 3999, so that neither side of the edge holds it
    // whole.
    if (c.straddledWindow == 1) {
        const int64_t start = size - PayloadFormat::kSearchWindow;
        ASSERT_LT(LastMagic(bytes), start);
        ASSERT_GT(LastMagic(bytes) + 10, start);
    } else if (c.straddledWindow > 1) {
        const int64_t start = size - PayloadFormat::kSearchStep * c.straddledWindow;
        ASSERT_LT(LastMagic(bytes), start);
        ASSERT_GT(LastMagic(bytes) + 10, start);
    }

    PayloadFooter footer;
    ASSERT_EQ(c.result, LocatePayloadFooter(size, MemoryReader(bytes), footer));
    // Must come before the id is compared, since the failing cases carry a null id.
    if (c.result != 0) return;
    EXPECT_EQ(c.base, footer.base);
    EXPECT_EQ(std::wstring(c.id), footer.GetId());
    EXPECT_EQ(2u, footer.entryCount);
    EXPECT_EQ(514u, footer.flags);

    // Every stored offset is relative to the base: the table and the data are found.
    const int64_t table = footer.Position(footer.fileTableOffset);
    std::vector<PayloadEntry> entries;
    size_t used = 0;
    ASSERT_EQ(TableParse::kOk, ParseFileTable(bytes.data() + table, bytes.size() - table, footer.entryCount,
                                              entries, used));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(L"settings.ini", entries[0].name.Std());
    EXPECT_EQ(L"pkg.msi", entries[1].name.Std());
    const std::vector<uint8_t> expected = PatternBytes(3000);
    ASSERT_EQ(3000u, entries[1].size);
    EXPECT_EQ(0, std::memcmp(expected.data(), bytes.data() + footer.Position(entries[1].offset), 3000));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PayloadFooterCases, testing::ValuesIn(kFooterCases));

TEST(PayloadFooter, WithoutAFooterTheSearchEndsInAReadFailure) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> noMagic(100000, 'V');
    std::vector<uint8_t> shortFile(600, 0);
    // The footer of this magic would begin at 500 + 10 - 74 = 436, inside the file, so it is the
    // size of the search window that makes the read fail.
    std::memcpy(shortFile.data() + 500, "VADORIRADO", PayloadFormat::kMagicLength);
    // A magic so close to the start that its footer would begin before the file.
    std::vector<uint8_t> magicAtStart(5000, 0);
    // The magic ends the 74-byte record, so the footer would begin at 20 + 10 - 74 = -44.
    std::memcpy(magicAtStart.data() + 20, "VADORIRADO", PayloadFormat::kMagicLength);
    const Case cases[] = {{"no magic", noMagic}, {"shorter than a window", shortFile}, {"magic at start", magicAtStart}};
    for (const Case& c : cases) {
        PayloadFooter footer;
        EXPECT_EQ(2, LocatePayloadFooter(static_cast<int64_t>(c.bytes.size()), MemoryReader(c.bytes), footer))
            << c.what;
    }
}

TEST(PayloadFooter, ParsingChecksMagicAndVersion) {
    std::vector<uint8_t> bytes = ReadWholeFile(PayloadFixture(L"footer-end"));
    ASSERT_GE(bytes.size(), PayloadFormat::kFooterSize);
    const uint8_t* record = bytes.data() + bytes.size() - PayloadFormat::kFooterSize;
    PayloadFooter footer;
    EXPECT_EQ(0, ParsePayloadFooter(record, PayloadFormat::kFooterSize, 5000, footer));
    // The base is the place where the record was read minus the offset it stores for itself. A
    // file whose content sits 777 bytes further on therefore gets base 777.
    EXPECT_EQ(5000 - static_cast<int64_t>(footer.footerOffset), footer.base);
    EXPECT_EQ(2, ParsePayloadFooter(record, PayloadFormat::kFooterSize - 1, 0, footer));

    std::vector<uint8_t> damaged(record, record + PayloadFormat::kFooterSize);
    // Index 73 is the last byte of the record and of the magic.
    damaged[73] = 'X';
    // A refused record must leave the output as it was constructed.
    PayloadFooter untouched;
    EXPECT_EQ(5, ParsePayloadFooter(damaged.data(), damaged.size(), 0, untouched));
    EXPECT_EQ(0u, untouched.entryCount);
}

}  // namespace
