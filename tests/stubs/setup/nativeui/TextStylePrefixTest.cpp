// Control texts taken apart: style prefix, number groups, image names, and
// the small rules under them (identifiers, integer cells, the name hash).
#include "stubs/setup/nativeui/Fnv1aHash.h"
#include "stubs/setup/nativeui/IsInstallerIdentifier.h"
#include "stubs/setup/nativeui/SplitStylePrefix.h"
#include "stubs/setup/nativeui/TableRowValues.h"
#include "stubs/setup/nativeui/TextStylePrefix.h"
#include "stubs/setup/nativeui/WindowStyleGuard.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include <gtest/gtest.h>

// Covers the text rules for controls, from whole strings down to single cells.
// TextStylePrefix::Parse takes a control's text, a database for formatting and two flags, and
// leaves display text, style name, image name and numbers to be read afterwards. SplitStylePrefix
// handles a leading style group on its own, and the identifier, integer and hash helpers are
// checked with small tables. The last test is separate from text: a guard object that restores a
// window's style when its scope ends.
TEST(TextStylePrefix, SplitsStyleNumbersAndDisplayText) {
    struct Case {
        const wchar_t* text;
        bool isImage;
        bool hasText;
        bool result;
        const wchar_t* display;
        const wchar_t* style;
        const wchar_t* image;
        // Values of the number groups in the order they stand. An empty group counts as 0, so
        // "{}{5}x" gives 0 and 5, and a value too large for int32_t stops at 2147483647.
        std::vector<int32_t> numbers;
    } cases[] = {
        {L"{&Heading}Welcome", false, true, true, L"Welcome", L"Heading", L"", {}},
        {L"{\\Heading}Welcome", false, true, true, L"Welcome", L"Heading", L"", {}},
        {L"{\\Bad Name}Hi", false, true, true, L"", L"", L"", {}},
        {L"{}{5}x", false, true, true, L"x", L"", L"", {0, 5}},
        {L"{\\DlgTitle}{120}{70}Hello", false, true, true, L"Hello", L"DlgTitle", L"", {120, 70}},
        {L"{80}", false, true, true, L"", L"", L"", {80}},
        {L"Plain {\\NotAStyle} text", false, true, true, L"Plain {\\NotAStyle} text", L"", L"", {}},
        // A "{" that never closes ends the parse with no display text.
        {L"{\\Style}{12", false, true, true, L"", L"Style", L"", {}},
        {L"{unclosed", false, true, true, L"", L"", L"", {}},
        {L"{\\Style", false, true, true, L"", L"", L"", {}},
        {L"{1}{a}rest", false, true, true, L"", L"", L"", {1}},
        {L"{\\S}{99999999999}big", false, true, true, L"big", L"S", L"", {2147483647}},
        // Without has-text the formatted text is shown whole.
        {L"{\\Heading}Welcome", false, false, true, L"{\\Heading}Welcome", L"", L"", {}},
        {L"logo.bmp", true, false, true, L"", L"", L"logo.bmp", {}},
        {L"logo bmp", true, false, true, L"", L"", L"", {}},
        {L"9logo", true, true, true, L"", L"", L"", {}},
        {L"", false, true, false, L"", L"", L"", {}},
    };
    ForwardingDbSupport db;  // FormatText gives the text back
    for (const Case& c : cases) {
        TextStylePrefix prefix;
        // The result is false only for the empty text; a malformed prefix still returns true and
        // shows itself through an empty display text. With isImage set the text is taken as an
        // image name, even when hasText is set too.
        EXPECT_EQ(c.result, prefix.Parse(c.text, &db, c.isImage, c.hasText)) << testing::PrintToString(c.text);
        // Set even when Parse returned false, so it tells that Parse ran, not that it found
        // anything.
        EXPECT_TRUE(prefix.IsParsed());
        EXPECT_EQ(c.display, prefix.GetDisplayText()) << testing::PrintToString(c.text);
        EXPECT_EQ(c.style, prefix.GetStyleName()) << testing::PrintToString(c.text);
        EXPECT_EQ(c.image, prefix.GetImageName()) << testing::PrintToString(c.text);
        EXPECT_EQ(c.numbers, prefix.GetNumbers()) << testing::PrintToString(c.text);
    }
}

TEST(TextStylePrefix, ParsingAgainForgetsTheLastText) {
    ForwardingDbSupport db;
    TextStylePrefix prefix;
    ASSERT_TRUE(prefix.Parse(L"{\\A}{3}one", &db, false, true));
    // Parsing an empty text fails but still has to clear the results of the earlier call, or a
    // reused object would show the old style and numbers.
    ASSERT_FALSE(prefix.Parse(L"", &db, false, true));
    EXPECT_EQ(L"", prefix.GetDisplayText());
    EXPECT_EQ(L"", prefix.GetStyleName());
    EXPECT_TRUE(prefix.GetNumbers().empty());
}

TEST(TextStylePrefix, SplitStylePrefixOnlyAnswersForBraces) {
    std::wstring style = L"old";
    std::wstring rest = L"old";
    EXPECT_FALSE(SplitStylePrefix(L"Text", style, rest));
    // When the text has no leading brace, both output strings keep what the caller had in them.
    EXPECT_EQ(L"old", style);
    EXPECT_TRUE(SplitStylePrefix(L"{&Big}Text", style, rest));
    EXPECT_EQ(L"Big", style);
    EXPECT_EQ(L"Text", rest);
    rest = L"kept";
    // A name with a space is no identifier. The call still answers true, because there was a brace
    // group, but it clears the style and leaves the rest untouched.
    EXPECT_TRUE(SplitStylePrefix(L"{\\no good}Text", style, rest));
    EXPECT_EQ(L"", style);
    EXPECT_EQ(L"kept", rest);
}

// An identifier starts with a letter or underscore and goes on with letters, digits, underscores
// or dots; a letter outside ASCII is refused.
TEST(RecordHelpers, IdentifiersIntegersAndNameHash) {
    struct {
        const wchar_t* text;
        bool identifier;
    } identifiers[] = {
        {L"Logo", true}, {L"_x.y_9", true}, {L"a..b", true}, {L"", false}, {L"9a", false},
        {L".a", false},  {L"a b", false},   {L"a-b", false}, {L"a\\b", false}, {L"\u00C4rger", false},
    };
    for (const auto& c : identifiers) EXPECT_EQ(c.identifier, IsInstallerIdentifier(c.text)) << testing::PrintToString(c.text);

    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // no digit. Overflow wraps here instead of stopping at the limit: 4294967297 is 2^32 + 1 and
    // gives 1.
    struct {
        const wchar_t* text;
        int value;
    } integers[] = {{L"42", 42}, {L" \t-17x", -17}, {L"+8", 8}, {L"", 0}, {L"x1", 0}, {L"4294967297", 1}};
    for (const auto& c : integers) EXPECT_EQ(c.value, ParseTableInteger(c.text)) << testing::PrintToString(c.text);

    // Code units as bytes, low byte first.
    EXPECT_EQ(0x811C9DC5u, Fnv1aHash::Hash(L"", 0));
    EXPECT_EQ(0xC9A6113Au, Fnv1aHash::Hash(L"Next", 4));
    // The length counts UTF-16 units, not bytes: this one unit is hashed as the bytes C4 and 00.
    EXPECT_EQ(0xF790DF69u, Fnv1aHash::Hash(L"\u00C4", 1));
}

TEST(RecordHelpers, WindowStyleGuardWritesTheStyleBack) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    {
        WindowStyleGuard guard(window);
        // Changes the style behind the guard's back; the guard still reports the style it found
        // when it was created and writes that one back at the closing brace.
        SetWindowLongPtrW(window, GWL_STYLE, style & ~WS_VISIBLE);
        EXPECT_EQ(style, guard.GetStyle());
    }
    EXPECT_EQ(style, GetWindowLongPtrW(window, GWL_STYLE));
    DestroyWindow(window);
    WindowStyleGuard late(window, 0);  // a window that is gone is left alone
}
