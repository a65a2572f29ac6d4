// The pure rules of the prerequisite search: the "?N" depth, the version
// range and the content comparison of registry-value criteria.
#include "stubs/setup/prerequisites/ContentComparison.h"
#include "stubs/setup/prerequisites/SearchDepth.h"
#include "stubs/setup/prerequisites/VersionRange.h"
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>

// Only the last question mark splits, so the one in "a?b" stays in the path. Nothing after the
// mark means depth 0 with the mark removed, while other text, a sign included, leaves the whole
// string as the path. 99999999999 does not fit an int and is capped at INT_MAX instead of wrapping
// round.
TEST(PrerequisiteSearchRules, DepthIsTheNumberAfterTheLastQuestionMark) {
    struct Case {
        const wchar_t* text;
        const wchar_t* path;
        int levels;
    } cases[] = {
        {L"C:\\App\\tool.exe?2", L"C:\\App\\tool.exe", 2},
        {L"tool.exe", L"tool.exe", 0},
        {L"tool.exe?", L"tool.exe", 0},
        {L"a?b\\tool.exe?10", L"a?b\\tool.exe", 10},
        // Not a number: no depth, the text is all path.
        {L"tool.exe?x1", L"tool.exe?x1", 0},
        {L"tool.exe?-1", L"tool.exe?-1", 0},
        {L"tool.exe?99999999999", L"tool.exe", INT_MAX},
    };
    for (const Case& c : cases) {
        const SearchDepth depth = SplitSearchDepth(c.text);
        EXPECT_EQ(std::wstring(c.path), depth.path.Std()) << c.text;
        EXPECT_EQ(c.levels, depth.levels) << c.text;
    }
}

// One value inside the range is enough: of 1.0 and 2.5 with a minimum of 2.0, only 2.5 passes and
// the check holds. An empty list fails even without bounds. Numbers are picked out of surrounding
// text, so "v10.2 build 7" is read as 10.2.7.
TEST(PrerequisiteSearchRules, VersionCheckOfFoundValues) {
    using Values = std::vector<RcString>;
    struct Case {
        Values values;
        const wchar_t* min;
        const wchar_t* max;
        bool holds;
    } cases[] = {
        {{}, L"", L"", false},
        // Without bounds any value holds, even one that is no version.
        {{L"0.0.0.0"}, L"", L"", true},
        {{L"SomeKey"}, L"", L"", true},
        // With bounds 0.0.0.0 (and text without digits) never counts.
        {{L"0.0.0.0"}, L"", L"3.0", false},
        {{L"SomeKey", L"1.5"}, L"", L"3.0", true},
        {{L"1.0", L"2.5"}, L"2.0", L"", true},
        {{L"1.0", L"1.9.9.9"}, L"2.0", L"", false},
        {{L"2.0"}, L"2.0", L"2.0", true},  // bounds are inclusive
        {{L"3.0.0.1"}, L"2.0", L"3.0", false},
        {{L"4.0", L"2.2"}, L"2.0", L"3.0", true},
        {{L"v10.2 build 7"}, L"10.2.7", L"10.2.7", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.holds, CheckFoundVersions(c.values, VersionRange::FromTexts(c.min, c.max)))
            << c.min << L".." << c.max << L" first " << (c.values.empty() ? L"-" : c.values[0].GetString());
    }
}

TEST(PrerequisiteSearchRules, FileSearchStopsOnlyInsideTheRange) {
    struct Case {
        const wchar_t* min;
        const wchar_t* max;
        VersionNumber version;
        bool inside;
    } cases[] = {
        {L"", L"", VersionNumber(0, 0), true},
        {L"2.0", L"", VersionNumber(1, 9, 9, 9), false},
        {L"2.0", L"", VersionNumber(2, 0), true},
        {L"", L"2.0", VersionNumber(2, 0, 0, 1), false},
        // A bound of all 65535 is no bound.
        {L"65535.65535.65535.65535", L"", VersionNumber(1, 0), true},
        {L"", L"65535.65535.65535.65535", VersionNumber(9, 0), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.inside, VersionRange::FromTexts(c.min, c.max).Contains(c.version)) << c.min << L".." << c.max;
    }
}

// The first character of the reference is the operator and the rest is the operand. G and L
// compare as numbers, so 10 is greater than 9 although it sorts before it as text, and a value or
// operand without plain digits fails. M compares as text, so 9 does not match 09. An unknown
// letter or an empty reference fails. C and X both hold for an empty operand, so X is not simply
// the reverse of C.
TEST(PrerequisiteSearchRules, ContentComparisonByOperatorLetter) {
    struct Case {
        const wchar_t* value;
        const wchar_t* ref;
        bool holds;
    } cases[] = {
        {L"Hello World", L"Clo W", true},
        {L"Hello World", L"Cworld", false},  // case counts
        {L"abc", L"Dabd", true},
        {L"abc", L"Dabc", false},
        {L"setup.exe", L"E.exe", true},
        {L"exe", L"Esetup.exe", false},
        {L"10", L"G9", true},
        {L"9", L"G10", false},
        {L"0x10", L"G9", false},  // digits only
        {L"16", L"G", false},
        {L"", L"L5", false},
        {L"00012", L"L13", true},
        {L"123456789012345678901", L"G123456789012345678900", true},  // past 32 bits
        {L"9", L"M9", true},
        {L"9", L"M09", false},
        {L"16", L"M16", true},
        {L"Program", L"SPro", true},
        {L"Pro", L"SProgram", false},
        {L"abc", L"Xd", true},
        {L"abc", L"Xb", false},
        {L"abc", L"X", true},  // an empty reference is not contained
        {L"abc", L"C", true},
        {L"abc", L"Qabc", false},
        {L"abc", L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.holds, CompareContent(c.value, c.ref)) << c.value << L" " << c.ref;
    }
}
