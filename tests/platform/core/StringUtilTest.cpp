/*
 * Checks the string helpers with tables of inputs and expected results: replacing, splitting and
 * joining, trimming, formatting, code page conversion, number parsing and the HTTP date. Where a
 * function has a form that fills an argument and one that returns its result, both are often run
 * on the same row. The splitters differ in how they treat empty text, a trailing separator and old
 * content of the output, and the tables pin these differences down.
 */
#include "platform/core/StringUtil.h"
#include <gtest/gtest.h>
#include <climits>

using Pieces = std::vector<std::wstring>;

// The search continues after the inserted text, so "aaa" with a to aa gives six a's and ends.
// Starting over from the front would find the new a's forever. An empty search text changes
// nothing.
TEST(StringUtil, ReplaceAllGoesOnBehindInsertedText) {
    struct Row { const wchar_t* text; const wchar_t* from; const wchar_t* to; const wchar_t* expected; };
    const Row rows[] = {
        {L"aaa", L"a", L"aa", L"aaaaaa"},
        {L"a&b&", L"&", L"&&", L"a&&b&&"},
        {L"abcabc", L"abc", L"", L""},
        {L"xyz", L"q", L"r", L"xyz"},
        {L"abc", L"", L"x", L"abc"},
        {L"", L"a", L"b", L""},
    };
    for (const Row& row : rows) {
        std::wstring text = row.text;
        StringUtil::ReplaceAll(text, row.from, row.to);
        EXPECT_EQ(row.expected, text) << row.text << L" " << row.from;
        const std::wstring original = row.text;
        EXPECT_EQ(row.expected, StringUtil::ReplaceAllCopy(original, row.from, row.to));
        // The copying form must leave its source alone.
        EXPECT_EQ(row.text, original);
    }
}

// Empty text gives no pieces here, while a trailing separator gives an empty last piece unless
// empty ones are skipped. An empty separator returns the text whole.
TEST(StringUtil, SplitExCases) {
    struct Row { const wchar_t* text; const wchar_t* sep; bool quoteAware; bool skipEmpty; Pieces expected; };
    const Row rows[] = {
        {L"a,,b", L",", false, false, {L"a", L"", L"b"}},
        {L"a,b,", L",", false, false, {L"a", L"b", L""}},
        {L"a,,b,", L",", false, true, {L"a", L"b"}},
        {L",", L",", false, false, {L"", L""}},
        {L",", L",", false, true, {}},
        {L"", L",", false, false, {}},
        {L"a::b::c", L"::", false, false, {L"a", L"b", L"c"}},
        {L"abc", L"", false, false, {L"abc"}},
        // Quotes protect separators but stay in the pieces.
        {L"a \"b c\" d", L" ", true, false, {L"a", L"\"b c\"", L"d"}},
        {L"x=\"1 2\" y", L" ", true, false, {L"x=\"1 2\"", L"y"}},
        {L"x=\"1 2\" y", L" ", false, false, {L"x=\"1", L"2\"", L"y"}},
        // An unclosed quote protects nothing.
        {L"x=\"1 2 y", L" ", true, false, {L"x=\"1", L"2", L"y"}},
        // A quote right behind the closing one belongs to the quoted part.
        {L"\"a b\"\"\" c", L" ", true, false, {L"\"a b\"\"\"", L"c"}},
        {L"a  \"b\"", L" ", true, true, {L"a", L"\"b\""}},
    };
    for (const Row& row : rows) {
        // Old content must be gone afterwards; SplitEx replaces the output and doesn't add to it.
        Pieces out = {L"stale"};
        StringUtil::SplitEx(out, row.text, row.sep, row.quoteAware, row.skipEmpty);
        EXPECT_EQ(row.expected, out) << row.text;
        EXPECT_EQ(row.expected, StringUtil::SplitEx(row.text, row.sep, row.quoteAware, row.skipEmpty));
    }
    EXPECT_EQ((Pieces{L"a", L"", L"b"}), StringUtil::SplitEx(L"a,,b", L","));
}

TEST(StringUtil, SplitKeepsEmptyPiecesAndInvertsJoin) {
    // Unlike SplitEx, Split turns empty text into one empty piece.
    EXPECT_EQ((Pieces{L""}), StringUtil::Split(L"", L";"));
    EXPECT_EQ((Pieces{L"a.mst", L"", L"b.mst"}), StringUtil::Split(L"a.mst;;b.mst", L";"));
    // Splitting and joining with the same separator gives the text back, which works only because
    // Split keeps every empty piece: "a;b;" becomes a, b and an empty piece.
    for (const wchar_t* text : {L"", L"a", L";", L"a;b;", L";;x"})
        EXPECT_EQ(text, StringUtil::Join(StringUtil::Split(text, L";"), L";")) << text;

    EXPECT_EQ(L"", StringUtil::Join({}, L","));
    EXPECT_EQ(L"a", StringUtil::Join({L"a"}, L","));
    EXPECT_EQ(L"a, b, ", StringUtil::Join({L"a", L"b", L""}, L", "));
}

// Walks a block of null-terminated items until it meets an empty item or the given length is used
// up, whichever comes first.
TEST(StringUtil, SplitMultiStringStopsAtEmptyItemOrLength) {
    struct Row { std::wstring block; size_t length; Pieces expected; };
    // The explicit lengths are needed because a string made from a plain pointer would end at the
    // first null.
    const Row rows[] = {
        {std::wstring(L"a\0bc\0\0", 6), 6, {L"a", L"bc"}},
        {std::wstring(L"a\0\0b\0", 5), 5, {L"a"}},
        {std::wstring(L"\0a\0", 3), 3, {}},
        // The length cuts the last item; nothing is read past it.
        {std::wstring(L"ab\0cdef", 7), 5, {L"ab", L"cd"}},
        {std::wstring(L"ab", 2), 0, {}},
    };
    for (const Row& row : rows) {
        // In contrast to SplitEx, the items are added behind what the output already holds.
        Pieces out = {L"kept"};
        StringUtil::SplitMultiString(row.block.data(), row.length, out);
        Pieces expected = {L"kept"};
        expected.insert(expected.end(), row.expected.begin(), row.expected.end());
        EXPECT_EQ(expected, out) << row.length;
    }
    Pieces out;
    // A null block gives nothing, whatever length is passed.
    StringUtil::SplitMultiString(nullptr, 10, out);
    EXPECT_TRUE(out.empty());
}

TEST(StringUtil, SplitNameValueAtFirstEquals) {
    struct Row { const wchar_t* text; const wchar_t* name; const wchar_t* value; };
    // Only the first equals sign splits. Text without one goes into both name and value, and text
    // that begins with one leaves both empty, so the 5 is dropped.
    const Row rows[] = {
        {L"A=1=2", L"A", L"1=2"},
        {L"=5", L"", L""},
        {L"ABC", L"ABC", L"ABC"},
        {L"A=", L"A", L""},
        {L"", L"", L""},
    };
    for (const Row& row : rows) {
        std::wstring name = L"x", value = L"y";
        StringUtil::SplitNameValue(row.text, name, value);
        EXPECT_EQ(row.name, name) << row.text;
        EXPECT_EQ(row.value, value) << row.text;
    }
    // The text may be one of the outputs.
    std::wstring text = L"N=V", value;
    // The input is also the name output, so the value must not be read from text that has already
    // been overwritten.
    StringUtil::SplitNameValue(text, text, value);
    EXPECT_EQ(L"N", text);
    EXPECT_EQ(L"V", value);
}

TEST(StringUtil, TrimAndSmallCopies) {
    EXPECT_EQ(L"", StringUtil::Trim(L"  \t", L" \t"));
    EXPECT_EQ(L"a b", StringUtil::Trim(L"\t a b \t", L" \t"));
    EXPECT_EQ(L"  ab", StringUtil::TrimRight(L"  ab  ", L" "));
    EXPECT_EQ(L"ab  ", StringUtil::TrimLeft(L"  ab  ", L" "));
    EXPECT_EQ(L"a", StringUtil::Trim(L"xxaxx", L"x"));
    // With no characters to trim, the text stays as it is.
    EXPECT_EQ(L" a ", StringUtil::Trim(L" a ", L""));
    EXPECT_EQ(L"", StringUtil::TrimLeft(L"", L" "));

    EXPECT_EQ(L"first", StringUtil::FirstLine(L"first\r\nsecond\r\n"));
    // Only a carriage return with a line feed ends the line; a line feed alone is part of it.
    EXPECT_EQ(L"a\nb", StringUtil::FirstLine(L"a\nb"));
    EXPECT_EQ(L"", StringUtil::FirstLine(L"\r\nx"));

    // The last character is an Arabic-Indic digit three and is dropped, so a Unicode digit test
    // would not do here.
    EXPECT_EQ(L"123", StringUtil::KeepDigits(L"a1-2 3\x0663"));
    EXPECT_EQ(L"MIXED 1.X", StringUtil::ToUpper(L"mIxEd 1.x"));
    EXPECT_EQ(L"mixed 1.x", StringUtil::ToLower(L"mIxEd 1.X"));
}

TEST(StringUtil, FormatUsesProgramConventions) {
    EXPECT_EQ(L"", StringUtil::Format(nullptr));
    EXPECT_EQ(L"", StringUtil::Format(L""));
    // In these formats %s takes wide text, %hs narrow text and %Ix a value of pointer size, so 255
    // prints as ff.
    EXPECT_EQ(L"wide narrow -7 ff", StringUtil::Format(L"%s %hs %d %Ix", L"wide", "narrow", -7, size_t{255}));
    // The result of 5001 characters must come back uncut.
    const std::wstring big(5000, L'x');
    EXPECT_EQ(big + L"!", StringUtil::Format(L"%s!", big.c_str()));
}

// A separator at the end closes the last piece and starts no new one: "a;b;" gives two pieces and
// ";" a single empty one. StringUtil::Split would give three and two.
TEST(SplitCString, TrailingSeparatorAddsNoEmptyPiece) {
    struct Row { const wchar_t* text; const wchar_t* sep; std::vector<const wchar_t*> expected; };
    const Row rows[] = {
        {L"a;b;", L";", {L"a", L"b"}},
        {L";a", L";", {L"", L"a"}},
        {L"a;;b", L";", {L"a", L"", L"b"}},
        {L";", L";", {L""}},
        {L"abc", L";", {L"abc"}},
        {L"", L";", {}},
        {L"a<>b", L"<>", {L"a", L"b"}},
        {L"a;b", L"", {L"a;b"}},
    };
    for (const Row& row : rows) {
        std::vector<RcString> out = {L"stale"};
        // This form takes the separator first, while the returning form below takes the text
        // first. Both are strings, so swapped arguments would still compile.
        SplitCString(row.sep, out, row.text);
        ASSERT_EQ(row.expected.size(), out.size()) << row.text;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_STREQ(row.expected[i], out[i].GetString()) << row.text << L" #" << i;
        EXPECT_EQ(out, SplitCString(RcString(row.text), RcString(row.sep)));
    }
}

TEST(MultiByteConversion, ToWideReportsLengthWithTerminator) {
    RcString result = L"old";
    EXPECT_EQ(0, MultiByteToCString(nullptr, result, CP_ACP));
    EXPECT_TRUE(result.IsEmpty());
    result = L"old";
    EXPECT_EQ(0, MultiByteToCString("", result, CP_ACP));
    EXPECT_TRUE(result.IsEmpty());

    // Three characters and the terminator. Zero is thus left to mean null, empty or failed input,
    // and the result is cleared in those cases.
    EXPECT_EQ(4, MultiByteToCString("abc", result, CP_ACP));
    EXPECT_STREQ(L"abc", result.GetString());
    // The first two bytes are one UTF-8 character, so the count is 2 characters and the
    // terminator.
    EXPECT_EQ(3, MultiByteToCString("\xC3\xA9z", result, CP_UTF8));
    EXPECT_STREQ(L"\x00E9z", result.GetString());

    result = L"old";
    EXPECT_EQ(0, MultiByteToCString("abc", result, 12345));  // no such code page
    EXPECT_TRUE(result.IsEmpty());

    // The length counts source bytes and cuts the text after three; -1 below means up to the
    // terminator.
    EXPECT_STREQ(L"abc", MultiByteToCString("abcdef", 3, CP_ACP).GetString());
    EXPECT_STREQ(L"\x00E9", MultiByteToCString("\xC3\xA9", -1, CP_UTF8).GetString());
    EXPECT_TRUE(MultiByteToCString("abc", 0, CP_ACP).IsEmpty());
    EXPECT_TRUE(MultiByteToCString("abc", 3, 12345).IsEmpty());
}

TEST(MultiByteConversion, ToNarrowHasNoTerminator) {
    EXPECT_EQ("", WideToMultiByte(std::wstring(), CP_UTF8));
    EXPECT_EQ("", WideToMultiByte(static_cast<const wchar_t*>(nullptr), CP_UTF8));
    EXPECT_EQ("\xC3\xA9", WideToMultiByte(L"\x00E9", CP_UTF8));
    // The string form converts by length, so a null inside the text is kept.
    EXPECT_EQ(std::string("a\0b", 3), WideToMultiByte(std::wstring(L"a\0b", 3), CP_UTF8));
    EXPECT_EQ("", WideToMultiByte(L"abc", 12345));
}

TEST(ParseDecimal, Cases) {
    struct Row { const wchar_t* text; int expected; };
    // Leading spaces are skipped but a tab is not. A minus may be followed by a plus, though not
    // the other way round, and parsing stops at the first other character. 4294967297 is 2^32 + 1,
    // which leaves 1 in 32 bits.
    const Row rows[] = {
        {L"  -12x", -12},
        {L"\t5", 0},
        {L"-+5", -5},
        {L"+7", 7},
        {L"+-5", 0},
        {L"1031.dll", 1031},
        {L"", 0},
        {L"abc", 0},
        {L"-", 0},
        {L"2147483647", INT_MAX},
        {L"-2147483648", INT_MIN},
        {L"4294967297", 1},  // wraps around
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, ParseDecimal(row.text)) << row.text;
    EXPECT_EQ(0, ParseDecimal(nullptr));
    EXPECT_EQ(0u, GetWideLength(nullptr));
    EXPECT_EQ(3u, GetWideLength(L"abc"));
}

TEST(FormatHttpDate, WritesHeaderForm) {
    struct Row { SYSTEMTIME time; const wchar_t* expected; };
    // SYSTEMTIME puts the day of the week, with Sunday as 0, before the day of the month. Month 13
    // and weekday 7 are out of range and print as question marks. The 999 milliseconds are cut
    // off, not rounded up.
    const Row rows[] = {
        {{1994, 11, 0, 6, 8, 49, 37, 0}, L"Sun, 06 Nov 1994 08:49:37 GMT"},
        {{2024, 2, 6, 3, 0, 0, 5, 999}, L"Sat, 03 Feb 2024 00:00:05 GMT"},
        {{2001, 1, 1, 1, 23, 59, 59, 0}, L"Mon, 01 Jan 2001 23:59:59 GMT"},
        {{2001, 13, 7, 1, 0, 0, 0, 0}, L"???, 01 ??? 2001 00:00:00 GMT"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, FormatHttpDate(row.time));
}
