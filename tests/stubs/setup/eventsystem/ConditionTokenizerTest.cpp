/*
 * Checks how a condition text is cut into tokens and how the names in it are reported.
 * ConditionTokenizer does both while it is constructed: the tests that look at tokens pass a null
 * sink, and the one on reporting passes a RecordingSink whose fixed answers decide GetResult.
 * ExpectTokens compares kind, prefix and text in order, so a missing, extra or misplaced token
 * fails the case.
 */
#include "stubs/setup/eventsystem/ConditionTokenizer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "stubs/setup/eventsystem/ConditionTokenSink.h"

namespace {

namespace K = ConditionTokenKinds;

// Records the calls as "C:name", "P:name", "F:name"; answers true only for
// plain property names.
class RecordingSink : public ConditionTokenSink {
public:
    bool OnComponent(const std::wstring& name) override { return Note(L"C:", name, false); }
    bool OnProperty(const std::wstring& name) override { return Note(L"P:", name, true); }
    bool OnFeature(const std::wstring& name) override { return Note(L"F:", name, false); }
    // No case expects an "O:" entry, so a call that arrives here makes the comparison of the
    // recorded calls fail.
    bool OnOther(const std::wstring& name) override { return Note(L"O:", name, false); }
    std::vector<std::wstring> calls;

private:
    bool Note(const wchar_t* what, const std::wstring& name, bool answer) {
        calls.push_back(what + name);
        return answer;
    }
};

// The prefix is 0 for none, 1 for %, 2 for $, 3 for ?, 4 for & and 5 for !. The text leaves out
// the prefix and the quotes of a closed string, and is empty for operators and parentheses, where
// the kind says it all.
struct Expected {
    int kind;
    int prefix;
    const wchar_t* text;
};

void ExpectTokens(const std::wstring& condition, const std::vector<Expected>& expected) {
    SCOPED_TRACE(condition);
    ConditionTokenizer tokenizer(nullptr, condition);
    const auto& tokens = tokenizer.GetTokens();
    // Ends the helper before the loop could index past the shorter list. It returns from this
    // function only, so the caller still runs its remaining cases.
    ASSERT_EQ(expected.size(), tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].kind, tokens[i].kind);
        EXPECT_EQ(expected[i].prefix, tokens[i].prefix);
        EXPECT_EQ(expected[i].text, tokens[i].text);
    }
}

}  // namespace

TEST(ConditionTokenizerTest, SplitsNamesKeywordsStringsAndFillers) {
    struct Case {
        std::wstring condition;
        std::vector<Expected> tokens;
    };
    // Keywords match in any case but keep their spelling in the text. An unclosed quote turns into
    // filler that keeps the quote character, and digits followed by letters stay one number. In
    // the control character case the literal is split before B, since B is a hex digit and would
    // otherwise be read as part of the escape.
    const Case cases[] = {
        {L"NOT Installed", {{K::Keyword, 0, L"NOT"}, {K::Filler, 0, L" "}, {K::Name, 0, L"Installed"}}},
        {L"&Feature1=3", {{K::Name, 4, L"Feature1"}, {K::Equal, 0, L""}, {K::Number, 0, L"3"}}},
        {L"$Comp.Sub", {{K::Name, 2, L"Comp.Sub"}}},
        {L"?Comp", {{K::Name, 3, L"Comp"}}},
        {L"!Feat", {{K::Name, 5, L"Feat"}}},
        {L"%PATH", {{K::Name, 1, L"PATH"}}},
        {L"_Private.1", {{K::Name, 0, L"_Private.1"}}},
        {L"\"open", {{K::Filler, 0, L"\"open"}}},
        {L"\"a b\"=\"\"", {{K::QuotedString, 0, L"a b"}, {K::Equal, 0, L""}, {K::QuotedString, 0, L""}}},
        {L"A~B", {{K::Name, 0, L"A"}, {K::Filler, 0, L"~"}, {K::Name, 0, L"B"}}},
        {L"(a or B)", {{K::OpenParenthesis, 0, L""}, {K::Name, 0, L"a"}, {K::Filler, 0, L" "},
                       {K::Keyword, 0, L"or"}, {K::Filler, 0, L" "}, {K::Name, 0, L"B"},
                       {K::CloseParenthesis, 0, L""}}},
        {L"xor EQV imp And", {{K::Keyword, 0, L"xor"}, {K::Filler, 0, L" "}, {K::Keyword, 0, L"EQV"},
                              {K::Filler, 0, L" "}, {K::Keyword, 0, L"imp"}, {K::Filler, 0, L" "},
                              {K::Keyword, 0, L"And"}}},
        // A keyword only as a whole name; a prefix makes it a name.
        {L"Notice $Not", {{K::Name, 0, L"Notice"}, {K::Filler, 0, L" "}, {K::Name, 2, L"Not"}}},
        {L"12ab3", {{K::Number, 0, L"12ab3"}}},
        {L"\t\r\n #", {{K::Filler, 0, L"\t\r\n "}, {K::Keyword, 0, L"#"}}},
        // Control characters (also one that looks like the end mark) are skipped.
        {std::wstring(L"A\x0002" L"\x0001" L"B"), {{K::Name, 0, L"A"}, {K::Name, 0, L"B"}}},
        {L"", {}},
    };
    for (const Case& c : cases)
        ExpectTokens(c.condition, c.tokens);
}

TEST(ConditionTokenizerTest, ReadsEveryOperator) {
    const struct {
        const wchar_t* op;
        int kind;
    } operators[] = {
        {L"=", K::Equal},         {L"~=", K::EqualNoCase},          {L"<", K::Less},
        {L"~<", K::LessNoCase},   {L"<=", K::LessEqual},            {L"~<=", K::LessEqualNoCase},
        {L"<>", K::NotEqual},     {L"~<>", K::NotEqualNoCase},      {L"<<", K::StartsWith},
        {L"~<<", K::StartsWithNoCase}, {L">", K::Greater},          {L"~>", K::GreaterNoCase},
        {L">=", K::GreaterEqual}, {L"~>=", K::GreaterEqualNoCase},  {L">>", K::EndsWith},
        {L"~>>", K::EndsWithNoCase}, {L"><", K::Contains},          {L"~><", K::ContainsNoCase},
    };
    // The operator stands between a name and a number without blanks, so the scan must stop and
    // resume exactly at its edges. "A~<>1" has to give NotEqualNoCase, not a filler "~" and
    // NotEqual, nor LessNoCase and Greater.
    for (const auto& o : operators)
        ExpectTokens(std::wstring(L"A") + o.op + L"1", {{K::Name, 0, L"A"}, {o.kind, 0, L""}, {K::Number, 0, L"1"}});
    // Longest match first, then the scan goes on: "<>=" is "<>" and "=".
    ExpectTokens(L"<>=", {{K::NotEqual, 0, L""}, {K::Equal, 0, L""}});
    // A tilde belongs to an operator only when one follows it directly; alone it is filler.
    ExpectTokens(L"~", {{K::Filler, 0, L"~"}});
}

TEST(ConditionTokenizerTest, ReportsNamesToTheSinkByPrefix) {
    struct Case {
        const wchar_t* condition;
        std::vector<std::wstring> calls;
        int result;
    };
    // The result is a flag, not a count: "$C And A And B" gets one false and two true answers and
    // still gives 1. Component and feature names alone give 0 because the sink answers false for
    // them, and a % name is not reported at all.
    const Case cases[] = {
        {L"NOT Installed", {L"P:Installed"}, 1},
        {L"&Feature1=3", {L"F:Feature1"}, 0},
        {L"!F2 Or ?C1 Or $C2.x", {L"F:F2", L"C:C1", L"C:C2.x"}, 0},
        {L"%PATH=\"x\"", {}, 0},
        {L"$C And A And B", {L"C:C", L"P:A", L"P:B"}, 1},
        {L"", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        RecordingSink sink;
        ConditionTokenizer tokenizer(&sink, c.condition);
        // Read before any other call on the tokenizer, so the names must already have been
        // reported by the constructor.
        EXPECT_EQ(c.calls, sink.calls);
        EXPECT_EQ(c.result, tokenizer.GetResult());
    }
}

// The name has to match whole, in the same case and without a prefix; the same word inside a
// quoted string does not count.
TEST(ConditionTokenizerTest, HasPropertyNameSeesOnlyPlainNames) {
    EXPECT_TRUE(ConditionTokenizer(nullptr, L"CostingComplete = 1").HasPropertyName(L"CostingComplete"));
    EXPECT_FALSE(ConditionTokenizer(nullptr, L"$CostingComplete").HasPropertyName(L"CostingComplete"));
    EXPECT_FALSE(ConditionTokenizer(nullptr, L"\"CostingComplete\"").HasPropertyName(L"CostingComplete"));
    EXPECT_FALSE(ConditionTokenizer(nullptr, L"costingcomplete").HasPropertyName(L"CostingComplete"));
    EXPECT_FALSE(ConditionTokenizer(nullptr, L"CostingCompleteX").HasPropertyName(L"CostingComplete"));
}
