/*
 * Checks the functions that split and join command lines with tables of input and expected result.
 * The round trip ties them together: what JoinArguments writes TokenizeCommandLine must read back,
 * and what JoinMsiArguments writes SplitCommandLine must read back. A change to the quoting on one
 * side therefore needs its match on the other. SplitQuotedArgs and NextToken are more lenient
 * readers, for which an unclosed quote runs to the end of the text.
 */
#include "platform/core/CommandLine.h"
#include <gtest/gtest.h>

using Args = std::deque<std::wstring>;
using ArgList = std::vector<std::wstring>;

// Inside a quoted part two quotes stand for one, and the closing quote must be followed by a blank
// or the end. So four quotes in a row give a single quote character, while three fail: the first
// opens, the other two are a literal quote and nothing closes the part.
TEST(TokenizeCommandLine, Cases) {
    struct Row { const wchar_t* text; bool ok; Args expected; };
    const Row rows[] = {
        {L"/i pkg.msi", true, {L"/i", L"pkg.msi"}},
        {L"   ", true, {}},
        {L"", true, {}},
        {L"  a   b  ", true, {L"a", L"b"}},
        {L"a\tb", true, {L"a\tb"}},  // only " " separates
        {L"TARGETDIR=\"C:\\Program Files\\App\"", true, {L"TARGETDIR=C:\\Program Files\\App"}},
        {L"A=\"a\"\"b\"", true, {L"A=a\"b"}},
        {L"\"a b\" /qn", true, {L"a b", L"/qn"}},
        {L"\"\" x", true, {L"", L"x"}},
        {L"\"\"\"\"", true, {L"\""}},
        {L"/l*v \"C:\\log dir\\x.log\" P=1", true, {L"/l*v", L"C:\\log dir\\x.log", L"P=1"}},
        {L"a\"b c\"", true, {L"ab c"}},  // a quote after text starts a quoted part
        // Faults keep what was read before them.
        {L"/qn \"x\"y", false, {L"/qn"}},
        {L"/qn \"unclosed", false, {L"/qn"}},
        {L"a P=\"x\"\"", false, {L"a"}},
        {L"\"\"\"", false, {}},
    };
    for (const Row& row : rows) {
        // The entry put in beforehand shows that tokens are appended and that a fault does not
        // clear the list: /qn "x"y leaves before and /qn.
        Args args = {L"before"};
        EXPECT_EQ(row.ok, TokenizeCommandLine(row.text, args)) << row.text;
        Args expected = row.expected;
        expected.push_front(L"before");
        EXPECT_EQ(expected, args) << row.text;
    }
}

// Two backslashes at the end of an argument become one and three become two, but a single one
// stays. Arguments read before a fault are shortened as well, as the last row shows.
TEST(SplitCommandLine, DropsOneOfTwoTrailingBackslashes) {
    struct Row { const wchar_t* text; bool ok; Args expected; };
    const Row rows[] = {
        {L"\"C:\\My Dir\\\\\"", true, {L"C:\\My Dir\\"}},
        {L"a\\\\ b\\ c\\\\\\", true, {L"a\\", L"b\\", L"c\\\\"}},
        {L"\\\\", true, {L"\\"}},
        {L"x\\\\ \"open", false, {L"x\\"}},
    };
    for (const Row& row : rows) {
        Args args;
        EXPECT_EQ(row.ok, SplitCommandLine(row.text, args)) << row.text;
        EXPECT_EQ(row.expected, args) << row.text;
    }
}

// An empty argument ends the list, so a, empty, b gives just a. An argument with a blank is put in
// quotes and its inner quotes are doubled, unless it already starts or ends with a quote. Without
// a blank an inner quote stays as it is.
TEST(JoinArguments, QuotesArgumentsWithBlanks) {
    struct Row { ArgList args; const wchar_t* expected; };
    const Row rows[] = {
        {{L"/i", L"C:\\My Files\\a.msi", L"/qn"}, L"/i \"C:\\My Files\\a.msi\" /qn"},
        {{L"a", L"", L"b"}, L"a"},
        {{}, L""},
        {{L"", L"a"}, L""},
        {{L"\"already quoted\"", L"\"x y", L"x y\""}, L"\"already quoted\" \"x y x y\""},
        {{L"say \"hi\" now"}, L"\"say \"\"hi\"\" now\""},
        {{L"x\"y"}, L"x\"y"},
        {{L"C:\\a b\\"}, L"\"C:\\a b\\\""},
        {{L"P=a b"}, L"\"P=a b\""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, JoinArguments(row.args));
}

TEST(JoinMsiArguments, QuotesPropertyValuesInMsiexecManner) {
    struct Row { ArgList args; const wchar_t* expected; };
    const Row rows[] = {
        {{L"P=a b"}, L"P=\"a b\""},
        {{L"P="}, L"P=\"\""},
        {{L"P=x\"y"}, L"P=\"x\"\"y\""},
        {{L"P=plain"}, L"P=plain"},
        {{L"P=C:\\a b\\"}, L"P=\"C:\\a b\\\""},
        {{L"C:\\My Dir\\"}, L"\"C:\\My Dir\\\\\""},
        {{L"A B=1"}, L"\"A B=1\""},
        {{L"=x y"}, L"\"=x y\""},
        {{L"say \"hi\" now"}, L"\"say \"\"hi\"\" now\""},
        {{L"/i", L"C:\\pkg.msi", L"TW_CLEAR_TEMP=1", L"/qn"}, L"/i C:\\pkg.msi TW_CLEAR_TEMP=1 /qn"},
        {{L"/qn", L"", L"P=1"}, L"/qn"},
        {{}, L""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, JoinMsiArguments(row.args));
}

// What one process joins, the next one splits back to the same arguments.
TEST(CommandLineRoundTrip, AwkwardArgumentsSurviveJoinAndSplit) {
    struct Row { ArgList args; bool msiOnly; };
    const Row rows[] = {
        {{L"/i", L"C:\\Program Files\\App\\setup.msi", L"/qn"}, false},
        {{L"TARGETDIR=C:\\Program Files\\App"}, false},
        {{L"MSG=say \"hi\" now", L"quote \" inside", L"x\"\"y z"}, false},
        {{L"C:\\My Dir\\", L"INSTALLDIR=C:\\My Dir\\"}, false},
        {{L"EMPTY=", L"BLANK= ", L"a  b", L" lead"}, false},
        {{L"/l*v", L"C:\\log dir\\setup.log", L"A=1", L"B=two words"}, false},
        // Only the msiexec form quotes values that hold a quote but no blank.
        {{L"P=x\"y", L"Q=\"\""}, true},
    };
    for (const Row& row : rows) {
        const Args expected(row.args.begin(), row.args.end());
        // JoinArguments would leave P=x"y bare, and TokenizeCommandLine would take its quote as
        // the start of a part that is never closed.
        if (!row.msiOnly) {
            const std::wstring joined = JoinArguments(row.args);
            Args back;
            EXPECT_TRUE(TokenizeCommandLine(joined, back)) << joined;
            EXPECT_EQ(expected, back) << joined;
        }
        const std::wstring msiJoined = JoinMsiArguments(row.args);
        Args msiBack;
        EXPECT_TRUE(SplitCommandLine(msiJoined, msiBack)) << msiJoined;
        EXPECT_EQ(expected, msiBack) << msiJoined;
    }
}

// A closing quote ends the argument even without a blank after it, so "a b"c gives two, where
// TokenizeCommandLine reports a fault. A leading blank yields an empty argument first, but blanks
// after an argument are skipped as a run.
TEST(SplitQuotedArgs, Cases) {
    struct Row { const wchar_t* text; std::vector<const wchar_t*> expected; };
    const Row rows[] = {
        {L"/cmdloc \"HKCU\\Software\\A B\\Cmd\"", {L"/cmdloc", L"HKCU\\Software\\A B\\Cmd"}},
        {L" a", {L"", L"a"}},
        {L"\"a b\"c", {L"a b", L"c"}},
        {L"a   b ", {L"a", L"b"}},
        {L"\"open", {L"open"}},
        {L"x \"", {L"x", L""}},
        {L"\"\"", {L""}},
        {L"a\\\"b\" c", {L"a\\\"b\"", L"c"}},  // no escapes outside quotes
        {L"", {}},
    };
    for (const Row& row : rows) {
        // The results follow this entry, hence the + 1 in the size and the index below. The size
        // is asserted first so that the loop stays within the vector.
        std::vector<RcString> args = {L"kept"};
        SplitQuotedArgs(row.text, args);
        ASSERT_EQ(row.expected.size() + 1, args.size()) << row.text;
        for (size_t i = 0; i < row.expected.size(); ++i)
            EXPECT_STREQ(row.expected[i], args[i + 1].GetString()) << row.text << L" #" << i;
    }
}

// Null or empty delimiters mean the blank. Tabs and line breaks are skipped before a token but do
// not end one, and doubled quotes are kept as they are.
TEST(NextToken, ReadsTokensInTurn) {
    struct Row { const wchar_t* text; const wchar_t* delimiters; std::vector<const wchar_t*> expected; };
    const Row rows[] = {
        {L"/exelog:log.txt", L":", {L"/exelog", L"log.txt"}},
        {L"/exelog:log.txt", nullptr, {L"/exelog:log.txt"}},
        {L"/exelog:log.txt", L"", {L"/exelog:log.txt"}},
        {L"\t\r\n  \"a b\" c", nullptr, {L"a b", L"c"}},
        {L"\"a\"\"b\" x", nullptr, {L"a\"\"b", L"x"}},
        {L"\"a:b\"", L":", {L"a", L"b\""}},
        {L"\"a:\"b\"", L":", {L"a:\"b"}},
        {L"\"unclosed x", nullptr, {L"unclosed x"}},
        {L"\"\" y", nullptr, {L"", L"y"}},
        {L"a\tb", nullptr, {L"a\tb"}},
        {L"   ", nullptr, {}},
        {L"", nullptr, {}},
    };
    for (const Row& row : rows) {
        // NextToken moves the cursor past what it read, which is what ends the loop.
        const wchar_t* cursor = row.text;
        RcString token;
        std::vector<RcString> tokens;
        while (NextToken(cursor, token, row.delimiters))
            tokens.push_back(token);
        ASSERT_EQ(row.expected.size(), tokens.size()) << row.text;
        for (size_t i = 0; i < tokens.size(); ++i)
            EXPECT_STREQ(row.expected[i], tokens[i].GetString()) << row.text << L" #" << i;
        // The end must be reached, or a token loop that stopped early would go unnoticed.
        EXPECT_EQ(L'\0', *cursor) << row.text;
    }
    // A null cursor counts as the end of the text.
    const wchar_t* none = nullptr;
    RcString token;
    EXPECT_FALSE(NextToken(none, token));
}
