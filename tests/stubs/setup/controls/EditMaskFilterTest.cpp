// The masked edits' template rules as pure tables: what a control's
// formatted text gives as template, and what each typed character leads to.
#include "stubs/setup/controls/generic/EditMaskFilter.h"
#include <gtest/gtest.h>

namespace {

using Verdict = EditMaskFilter::Verdict;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

const char* Name(Verdict verdict) {
    switch (verdict) {
    case Verdict::Accept:
        return "Accept";
    case Verdict::Swallow:
        return "Swallow";
    case Verdict::Beep:
        return "Beep";
    case Verdict::DigitError:
        return "DigitError";
    case Verdict::LiteralError:
        return "LiteralError";
    }
    return "?";
}

}  // namespace

TEST(EditMaskFilterTest, TheTemplateIsWhatLiesBetweenTheFirstOpeningAndAFinalClosingBracket) {
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } rows[] = {
        {L"<###-##>", L"###-##"},
        {L"Serial: <AA-####>", L"AA-####"},
        {L"{\\Style}<##>", L"##"},
        {L"<a<b>", L"a<b"},       // from the first "<"
        {L"<#>", L"#"},           // three characters are enough
        {L"<>", L""},             // nothing between
        {L"<#", L""},             // not closed
        {L"<##> tail", L""},      // not closed at the end
        {L"###-##", L""},         // no "<" at all
        {L"", L""},
        {L">##<", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.text));
        EditMaskFilter filter;
        filter.ParseTemplate(L"<old>");
        filter.ParseTemplate(row.text);
        EXPECT_EQ(std::wstring(row.expected), filter.GetTemplate());
    }
}

TEST(EditMaskFilterTest, EachTemplatePlaceTakesItsKindOfCharacter) {
    EditMaskFilter filter;
    // Digit places, any-character places, then the literals "-" and "x".
    filter.ParseTemplate(L"<#%&=?@^`-x>");
    const struct {
        wchar_t character;
        size_t length;
        bool selection;
        Verdict expected;
    } rows[] = {
        {L'7', 0, false, Verdict::Accept},
        {L'0', 1, false, Verdict::Accept},
        {L'a', 0, false, Verdict::DigitError},
        {L'-', 1, false, Verdict::DigitError},
        {L'a', 0, true, Verdict::Accept},          // a selection is replaced unchecked
        {L'\b', 0, false, Verdict::Accept},        // Backspace and the space pass
        {L' ', 1, false, Verdict::Accept},
        {L'Z', 2, false, Verdict::Accept},         // "&"
        {L'#', 3, false, Verdict::Accept},         // "="
        {L'1', 4, false, Verdict::Accept},         // "?"
        {L'!', 5, false, Verdict::Accept},         // "@"
        {L'q', 6, false, Verdict::Accept},         // "^"
        {L'<', 7, false, Verdict::Accept},         // "`"
        {L'-', 8, false, Verdict::Accept},         // the literal itself
        {L'+', 8, false, Verdict::LiteralError},
        {L'X', 9, false, Verdict::LiteralError},   // literals match case
        {L'x', 9, false, Verdict::Accept},
        {L'1', 10, false, Verdict::Beep},          // at the end of the template
        {L'1', 25, false, Verdict::Beep},
        {0x00E9, 2, false, Verdict::Accept},       // a letter beyond ASCII
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "char " << static_cast<int>(row.character) << " at " << row.length);
        EXPECT_STREQ(Name(row.expected), Name(filter.Judge(row.character, row.length, row.selection)));
    }
}

TEST(EditMaskFilterTest, AnEmptyTemplateSwallowsEverythingEvenBackspace) {
    EditMaskFilter filter;
    filter.ParseTemplate(L"no template");
    for (wchar_t character : {L'1', L'a', L'\b', L' '}) {
        SCOPED_TRACE(static_cast<int>(character));
        EXPECT_STREQ("Swallow", Name(filter.Judge(character, 0, false)));
        EXPECT_STREQ("Swallow", Name(filter.Judge(character, 0, true)));
    }
}

TEST(EditMaskFilterTest, OnlyLiteralPlacesAreTypedByTheFilter) {
    EditMaskFilter filter;
    filter.ParseTemplate(L"<##-(&)>");
    const wchar_t expected[] = {0, 0, L'-', L'(', 0, L')', 0, 0};
    for (size_t length = 0; length < 8; ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(expected[length], filter.LiteralAt(length));
    }
    EditMaskFilter empty;
    EXPECT_EQ(0, empty.LiteralAt(0));
}
