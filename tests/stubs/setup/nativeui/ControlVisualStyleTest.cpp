// The themed controls' colour set: loading from the package's properties,
// the piece-count rules, the no-border switches, high contrast and the
// ARGB conversion.
#include "stubs/setup/nativeui/ControlVisualStyle.h"

#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using Part = ControlVisualStyle::Part;
using State = ControlVisualStyle::State;

// A COLORREF keeps red in its lowest byte and ARGB keeps blue there. That is why the decimal 255
// is red and 16711680, which is 0xff0000, is blue.
constexpr uint32_t kRed = 0xffff0000;    // COLORREF 255
constexpr uint32_t kGreen = 0xff00ff00;  // 65280
constexpr uint32_t kBlue = 0xff0000ff;   // 16711680
constexpr uint32_t kBlack = 0xff000000;  // 0

// Read from the running system through the same conversion, so the expectations follow whatever
// colour scheme the machine uses.
uint32_t System(int index) { return ControlVisualStyle::ColorRefToArgb(GetSysColor(index)); }

// The seven colours and the text colours of the other states; 0 where
// there is none.
struct Colours {
    uint32_t fillNormal, fillHover, fillDisabled, borderNormal, borderHover, borderDisabled, textDisabled;
};

// Collects the answers of GetColor into one value for comparison. Zero can safely mean "no
// colour", since a converted colour has alpha 0xff and is never zero, not even black.
Colours Read(ControlVisualStyle& style, bool& textInOtherStates) {
    auto get = [&](int part, int state) {
        uint32_t argb = 0;
        return style.GetColor(part, state, argb) ? argb : 0u;
    };
    // Text in the normal and hover states is reduced to a single flag: it tells the two colour
    // sets apart, and the tests need no exact value.
    textInOtherStates = get(Part::Text, State::Normal) != 0 || get(Part::Text, State::Hover) != 0;
    return Colours{get(Part::Fill, State::Normal),     get(Part::Fill, State::Hover),
                   get(Part::Fill, State::Disabled),   get(Part::Border, State::Normal),
                   get(Part::Border, State::Hover),    get(Part::Border, State::Disabled),
                   get(Part::Text, State::Disabled)};
}

// Compares field by field with non-fatal checks, so one run reports all the colours that differ
// and the label names the row.
void ExpectColours(const Colours& expected, const Colours& actual, const std::string& label) {
    EXPECT_EQ(expected.fillNormal, actual.fillNormal) << label;
    EXPECT_EQ(expected.fillHover, actual.fillHover) << label;
    EXPECT_EQ(expected.fillDisabled, actual.fillDisabled) << label;
    EXPECT_EQ(expected.borderNormal, actual.borderNormal) << label;
    EXPECT_EQ(expected.borderHover, actual.borderHover) << label;
    EXPECT_EQ(expected.borderDisabled, actual.borderDisabled) << label;
    EXPECT_EQ(expected.textDisabled, actual.textDisabled) << label;
}

// The set expected without custom colours or under high contrast. The fill is the same in all
// states; the border turns grey when disabled.
Colours SystemColours() {
    return Colours{System(COLOR_WINDOW),       System(COLOR_WINDOW),       System(COLOR_WINDOW),
                   System(COLOR_ACTIVEBORDER), System(COLOR_ACTIVEBORDER), System(COLOR_GRAYTEXT),
                   System(COLOR_GRAYTEXT)};
}

}  // namespace

TEST(ControlVisualStyleColours, ColorRefsBecomeOpaqueArgb) {
    EXPECT_EQ(kRed, ControlVisualStyle::ColorRefToArgb(RGB(255, 0, 0)));
    // The COLORREF here is 0x00563412, so the outer bytes have to change places.
    EXPECT_EQ(0xff123456u, ControlVisualStyle::ColorRefToArgb(RGB(0x12, 0x34, 0x56)));
    // Zero becomes opaque black, not a transparent colour.
    EXPECT_EQ(kBlack, ControlVisualStyle::ColorRefToArgb(0));
}

TEST(ControlVisualStyleColours, LoadsThePackagesColours) {
    ScopedFakeSystem fake;  // high contrast off
    // The pieces are, in order, normal fill, hover fill, normal border and hover border. The
    // disabled fill follows the normal one unless the EX property supplies its own.
    const std::wstring four = L"255;65280;16711680;0";
    struct Row {
        const char* label;
        // The EX pieces are disabled fill, border and text, so "65280;255;16711680" gives green,
        // red and blue. A no-border switch copies the fill of the same state into the border and
        // works with any text, "1" or "x". The one for normal also covers the disabled border once
        // EX colours are loaded.
        std::map<std::wstring, std::wstring> properties;
        // True when the main property has exactly four pieces. A trailing separator counts as an
        // empty fourth piece, which reads as 0 and gives a black hover border.
        bool custom;
        Colours expected;  // used when custom
    } rows[] = {
        {"four pieces", {{L"TW_CONTROL_VISUAL_STYLE", four}}, true,
         {kRed, kGreen, kRed, kBlue, kBlack, System(COLOR_GRAYTEXT), System(COLOR_GRAYTEXT)}},
        {"no border normal", {{L"TW_CONTROL_VISUAL_STYLE", four}, {L"TW_NO_BORDER_NORMAL", L"1"}}, true,
         {kRed, kGreen, kRed, kRed, kBlack, System(COLOR_GRAYTEXT), System(COLOR_GRAYTEXT)}},
        {"no border hover", {{L"TW_CONTROL_VISUAL_STYLE", four}, {L"TW_NO_BORDER_HOVER", L"x"}}, true,
         {kRed, kGreen, kRed, kBlue, kGreen, System(COLOR_GRAYTEXT), System(COLOR_GRAYTEXT)}},
        {"with the disabled colours", {{L"TW_CONTROL_VISUAL_STYLE", four}, {L"TW_CONTROL_VISUAL_STYLE_EX", L"65280;255;16711680"}}, true,
         {kRed, kGreen, kGreen, kBlue, kBlack, kRed, kBlue}},
        {"disabled border as fill", {{L"TW_CONTROL_VISUAL_STYLE", four}, {L"TW_CONTROL_VISUAL_STYLE_EX", L"65280;255;16711680"}, {L"TW_NO_BORDER_NORMAL", L"1"}}, true,
         {kRed, kGreen, kGreen, kRed, kBlack, kGreen, kBlue}},
        {"two disabled pieces change nothing", {{L"TW_CONTROL_VISUAL_STYLE", four}, {L"TW_CONTROL_VISUAL_STYLE_EX", L"65280;255"}}, true,
         {kRed, kGreen, kRed, kBlue, kBlack, System(COLOR_GRAYTEXT), System(COLOR_GRAYTEXT)}},
        {"text that is no number reads 0", {{L"TW_CONTROL_VISUAL_STYLE", L"red;65280;16711680;0"}}, true,
         {kBlack, kGreen, kBlack, kBlue, kBlack, System(COLOR_GRAYTEXT), System(COLOR_GRAYTEXT)}},
        // Not four pieces: system colours, and the EX property is not read.
        {"three pieces", {{L"TW_CONTROL_VISUAL_STYLE", L"255;65280;16711680"}, {L"TW_CONTROL_VISUAL_STYLE_EX", L"65280;255;16711680"}}, false, {}},
        {"five pieces", {{L"TW_CONTROL_VISUAL_STYLE", L"255;65280;16711680;0;1"}}, false, {}},
        {"trailing separator", {{L"TW_CONTROL_VISUAL_STYLE", L"255;65280;16711680;"}}, true,
         {kRed, kGreen, kRed, kBlue, kBlack, System(COLOR_GRAYTEXT), System(COLOR_GRAYTEXT)}},
        {"nothing set", {}, false, {}},
        {"only the disabled colours", {{L"TW_CONTROL_VISUAL_STYLE_EX", L"65280;255;16711680"}}, false, {}},
    };
    for (const Row& row : rows) {
        // Database and style are new for each row, so nothing loaded for one row can show up in
        // the next.
        ForwardingDbSupport db;
        db.properties = row.properties;
        ControlVisualStyle style;
        style.Load(&db);
        EXPECT_EQ(row.custom, style.HasCustomColors()) << row.label;
        bool textInOtherStates = true;
        const Colours actual = Read(style, textInOtherStates);
        // Rows that are not custom leave their expected colours zeroed; the system set is compared
        // instead.
        ExpectColours(row.custom ? row.expected : SystemColours(), actual, row.label);
        // Custom colours give text only in the disabled state; the system
        // set gives grey text for every state.
        EXPECT_EQ(!row.custom, textInOtherStates) << row.label;
        uint32_t argb = 0;
        // Part 3 is outside the known parts and gives no colour in either set.
        EXPECT_FALSE(style.GetColor(3, State::Normal, argb)) << row.label;
        // An unknown state must fail with custom colours. The second operand leaves the answer of
        // the system set open.
        EXPECT_FALSE(style.GetColor(Part::Fill, 3, argb) && row.custom) << row.label;
    }
}

TEST(ControlVisualStyleColours, HighContrastGivesSystemColoursOverCustomOnes) {
    ScopedFakeSystem fake;
    // Set before the style is loaded or read, so that no answer about high contrast is taken
    // before the fake one is in place.
    FakeSystem().highContrast = true;
    ForwardingDbSupport db;
    db.properties[L"TW_CONTROL_VISUAL_STYLE"] = L"255;65280;16711680;0";
    db.properties[L"TW_CONTROL_VISUAL_STYLE_EX"] = L"65280;255;16711680";
    ControlVisualStyle style;
    style.Load(&db);
    // The flag tells that custom colours were loaded, not that they are in use, so it stays true
    // while the system colours are returned.
    EXPECT_TRUE(style.HasCustomColors());
    bool textInOtherStates = false;
    ExpectColours(SystemColours(), Read(style, textInOtherStates), "high contrast");
    EXPECT_TRUE(textInOtherStates);
    // Loading and the nine GetColor calls made by Read share a single query.
    EXPECT_EQ(1, FakeSystem().highContrastAsks);  // asked once for the process
}

TEST(ControlVisualStyleColours, TheBuiltInColoursWithoutLoading) {
    // What a class that reads its colours before the load sees (the system
    // set, since no custom colours are flagged).
    ScopedFakeSystem fake;
    ControlVisualStyle style;
    EXPECT_FALSE(style.HasCustomColors());
    bool textInOtherStates = false;
    // An object that was never loaded already gives usable colours, so reading before Load is
    // allowed.
    ExpectColours(SystemColours(), Read(style, textInOtherStates), "unloaded");
    // A null database is accepted and leaves the style without custom colours.
    style.Load(nullptr);
    EXPECT_FALSE(style.HasCustomColors());
}
