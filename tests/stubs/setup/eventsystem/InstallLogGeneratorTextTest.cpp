/*
 * Runs tables of inputs through four text helpers of InstallLogText and compares each result with
 * the expected text or list. The comparisons are non-fatal and print the input, so one failing row
 * neither hides the rows after it nor leaves its origin unclear. A last test sends about 30,000
 * characters through three of the helpers; SplitNames is not among them.
 */
#include "stubs/setup/eventsystem/InstallLogText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using Names = std::vector<std::wstring>;

TEST(InstallLogGeneratorTextTest, SplitNamesCutsAtRunsOfBlanksCommasAndSemicolons) {
    struct Case {
        const wchar_t* text;
        Names names;
    };
    // A run of separators counts as one cut and yields no empty names, not even at the ends. Signs
    // such as + and ? stay part of the name.
    const Case cases[] = {
        {L"InstallFiles, +WriteRegistryValues;?A", {L"InstallFiles", L"+WriteRegistryValues", L"?A"}},
        {L"", {}},
        {L" ,;A;;B , ", {L"A", L"B"}},
        {L"A\tB", {L"A\tB"}},  // a tab is no separator
    };
    for (const Case& c : cases) EXPECT_EQ(c.names, InstallLogText::SplitNames(c.text)) << c.text;
}

TEST(InstallLogGeneratorTextTest, StripFieldLabelsRemovesEveryLabelOnEveryLine) {
    struct Case {
        const wchar_t* text;
        const wchar_t* stripped;
    };
    // In "11: : x" removing "1: " leaves "1: x", a label again, so one pass over the text is not
    // enough. "1:x" stays because no blank follows its colon.
    const Case cases[] = {
        {L"1: x 2: y", L"x y"},
        {L"1: a\r\n2: b 3: c", L"a\r\nb c"},
        {L"11: : x", L"x"},  // a removal that makes a new label
        {L"1: ", L""},
        {L"0: x 1:x Size: 10", L"0: x 1:x Size: 10"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.stripped, InstallLogText::StripFieldLabels(c.text)) << c.text;
}

TEST(InstallLogGeneratorTextTest, FindBracedPartsSearchesTheFirstLineWithOneLastPartFirst) {
    struct Case {
        const wchar_t* text;
        Names parts;
    };
    const Case cases[] = {
        {L"no braces", {}},
        {L"Product: {A}", {L"{A}"}},
        {L"{A} and {B}, {C", {L"{B}", L"{A}"}},
        {L"{A {B} }", {L"{B}"}},  // nothing closes "{A " before "{B}"
        {L"x}{y", {}},
        {L"line\r\n{A}", {L"{A}"}},
        {L"{A\r\nB}", {L"{A\r\nB}"}},  // a part may reach over a line end
        {L"{A}\r\n{B}", {L"{A}"}},     // later lines are not searched
    };
    for (const Case& c : cases) EXPECT_EQ(c.parts, InstallLogText::FindBracedParts(c.text)) << c.text;
}

TEST(InstallLogGeneratorTextTest, ExpandTemplateFillsTheFirstFieldAndDropsTheRest) {
    struct Case {
        const wchar_t* templateText;
        const wchar_t* text;
        const wchar_t* expanded;
    };
    // The text goes in before the leftover fields are dropped, so the "[2]" that the last row's
    // text brings along vanishes too.
    const Case cases[] = {
        {L"File: [1],  Directory: [9],  Size: [6]", L"Copying new files",
         L"File: Copying new files,  Directory: ,  Size: "},
        {L"[1]{ to [2]}", L"T", L"T"},  // an optional group with a field left
        {L"{[1]}", L"T", L"{T}"},
        {L"[1] and [1]", L"T", L" and T"},  // only the last "[1]" of a line
        {L"Key: [1]\r\nValue: [1]", L"T", L"Key: T\r\nValue: T"},
        {L"No fields", L"T", L"No fields"},
        {L"", L"T", L""},
        {L"[1]", L"a[2]b", L"ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expanded, InstallLogText::ExpandTemplate(c.templateText, c.text)) << c.templateText;
}

TEST(InstallLogGeneratorTextTest, LongTextsPassEveryScan) {
    // 30,000 characters: far beyond what a regular expression engine's
    // recursion survives.
    std::wstring text;
    while (text.size() < 30000) text += L"1: {5B1C2E10-7A3D-4F21-9C55-0E1D2A3B4C51} x ";
    EXPECT_EQ(std::wstring::npos, InstallLogText::StripFieldLabels(text).find(L"1: "));
    const Names parts = InstallLogText::FindBracedParts(text);
    // The loop ends at 682 pieces, 30,008 characters, so 682 parts are expected.
    EXPECT_EQ(text.size() / 44, parts.size());  // each piece is 44 characters
    // The unfilled group must go together with its blank; 30,001 would mean that the blank had
    // stayed.
    EXPECT_EQ(30000u, InstallLogText::ExpandTemplate(L"[1]{ [2]}", std::wstring(30000, L'x')).size());
}
