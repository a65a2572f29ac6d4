/*
 * Checks the conversions between numbers, wide text and narrow text, plus ordinal comparison and
 * byte filling, against tables of inputs and exact results. The parsers are driven through their
 * in-out position: it goes in as a character limit, where 0 means no limit, and comes back as the
 * number of characters used. The tests share no state, so they can run in any order.
 */
#include "platform/core/NumberText.h"
#include <gtest/gtest.h>
#include <climits>
#include <cstring>

TEST(FormatDecimal, WritesSignDigitsAndTerminator) {
    struct Row { int value; const wchar_t* expected; };
    const Row rows[] = {
        {0, L"0"}, {-5, L"-5"}, {7, L"7"}, {1031, L"1031"}, {-100, L"-100"},
        {INT_MAX, L"2147483647"}, {INT_MIN, L"-2147483648"},
    };
    for (const Row& row : rows) {
        // The extra element keeps the guard read below inside the array: INT_MIN gives 11
        // characters, its NUL sits at index 11 and the untouched '#' at index 12.
        wchar_t buffer[kDecimalBufferLength + 1];
        std::wmemset(buffer, L'#', kDecimalBufferLength + 1);
        int length = FormatDecimal(row.value, buffer);
        EXPECT_STREQ(row.expected, buffer);
        EXPECT_EQ(static_cast<int>(wcslen(row.expected)), length);
        EXPECT_EQ(L'#', buffer[length + 1]) << row.value;  // nothing written past the NUL
    }
}

TEST(ParseIntW, Cases) {
    // Marks a row that passes a null position pointer, which parses without a limit and reports
    // nothing back.
    const int kNoPosition = -99;
    struct Row { const wchar_t* text; int positionIn; int base; int expected; int positionOut; };
    // Parsing stops at the first character that is no digit of the base: "19" in base 8 gives 1
    // with position 1. A lone '-' counts as used, while a blank or '+' does not.
    const Row rows[] = {
        {L"ff", 0, 16, 255, 2},
        {L"FFz", 0, 16, 255, 2},
        {L"-12x", 0, 10, -12, 3},
        {L"123", 2, 10, 12, 2},
        {L"-5", 1, 10, 0, 1},  // the limit counts the '-'
        {L"", 0, 10, 0, 0},
        {L"-", 0, 10, 0, 1},
        {L" 5", 0, 10, 0, 0},
        {L"+5", 0, 10, 0, 0},
        {L"12A", 0, 10, 12, 2},
        {L"19", 0, 8, 1, 1},
        {L"zZ", 0, 36, 35 * 36 + 35, 2},
        {L"-2147483648", 0, 10, INT_MIN, 11},
        {L"4294967297", 0, 10, 1, 10},  // wraps around
        {L"42", kNoPosition, 10, 42, 0},
    };
    for (const Row& row : rows) {
        int position = row.positionIn;
        int value = ParseIntW(row.text, row.positionIn == kNoPosition ? nullptr : &position, row.base);
        EXPECT_EQ(row.expected, value) << row.text;
        if (row.positionIn != kNoPosition)
            EXPECT_EQ(row.positionOut, position) << row.text;
    }
    int position = 5;
    // Null text still writes the position, so the 5 becomes 0.
    EXPECT_EQ(0, ParseIntW(nullptr, &position, 10));
    EXPECT_EQ(0, position);
}

TEST(ParseIntA, ReadsDecimalOnNarrowText) {
    struct Row { const char* text; int positionIn; int expected; int positionOut; };
    const Row rows[] = {
        {"1033", 0, 1033, 4},
        {"-42", 0, -42, 3},
        {"12x", 0, 12, 2},
        {"ff", 0, 0, 0},
        {"", 0, 0, 0},
        {"987", 1, 9, 1},
        {"\xB9", 0, 0, 0},  // a byte above 0x7F is no digit
    };
    for (const Row& row : rows) {
        int position = row.positionIn;
        EXPECT_EQ(row.expected, ParseIntA(row.text, &position)) << row.text;
        EXPECT_EQ(row.positionOut, position) << row.text;
    }
    EXPECT_EQ(-7, ParseIntA("-7", nullptr));
}

TEST(CompareWide, OrdinalByCodeUnit) {
    // EXPECT_EQ demands exactly -1, 0 or 1, not merely the right sign. A null side compares like
    // an empty text.
    struct Row { const wchar_t* left; const wchar_t* right; int expected; };
    const Row rows[] = {
        {L"a", L"ab", -1}, {L"ab", L"a", 1}, {L"", L"", 0}, {L"abc", L"abc", 0},
        {L"B", L"a", -1}, {L"\xFFFF", L"a", 1}, {L"\x00E9", L"f", 1},
        {nullptr, L"", 0}, {nullptr, L"a", -1}, {L"a", nullptr, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, CompareWide(row.left, row.right))
            << (row.left ? row.left : L"(null)") << L" / " << (row.right ? row.right : L"(null)");
}

TEST(FillBytes, SetsExactlyCountBytes) {
    unsigned char bytes[5] = {1, 2, 3, 4, 5};
    // The count comes before the value, the reverse of memset.
    FillBytes(bytes + 1, 3, 0xAB);
    const unsigned char expected[5] = {1, 0xAB, 0xAB, 0xAB, 5};
    EXPECT_EQ(0, std::memcmp(expected, bytes, sizeof bytes));
    FillBytes(bytes, 0, 0);
    EXPECT_EQ(1, bytes[0]);
}

TEST(WideToAnsi, OwnsConvertedTextWithTerminator) {
    AnsiBuffer buffer;
    // The result and Length() include the NUL, so three letters give 4, while an empty conversion
    // gives 0.
    EXPECT_EQ(4, WideToAnsi(L"abc", buffer));
    EXPECT_STREQ("abc", buffer.Text());
    EXPECT_EQ(4u, buffer.Length());

    // A new conversion releases the old text, also when it converts nothing.
    EXPECT_EQ(0, WideToAnsi(L"", buffer));
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(0u, buffer.Length());
    EXPECT_EQ(0, WideToAnsi(nullptr, buffer));
    EXPECT_TRUE(buffer.IsEmpty());

    CPINFO info = {};
    // The substitute for a character the ANSI code page lacks depends on the system, so it is read
    // here, not written out.
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    const std::string expected = std::string("a") + static_cast<char>(info.DefaultChar[0]) + "b";
    EXPECT_EQ(4, WideToAnsi(L"a\x4E2D" L"b", buffer));
    EXPECT_EQ(expected, buffer.Text());

    AnsiBuffer moved(std::move(buffer));
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(expected, moved.Text());
    EXPECT_EQ(4u, moved.Length());
}
