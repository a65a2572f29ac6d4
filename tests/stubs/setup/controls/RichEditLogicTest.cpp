// The pure rules of the rich-edit controls: fade colours, the placeholder's
// shade, the styled edit's styles and centring line spacing, and the
// scrollable text's read check.
#include "stubs/setup/controls/ScrollableTextControl.h"
#include "stubs/setup/controls/StyledEditControl.h"
#include "stubs/setup/controls/generic/GenericRichEditControl.h"
#include <gtest/gtest.h>

namespace {

// Each channel moves on its own by frame / last of the way from one colour to the other, and the
// fraction is cut from the finished channel, not from the step. Going down from 255 to 0 at frame
// 3 of 12 gives 191.25 and so 191; cutting the step of -63.75 to -63 first would give 192.
TEST(RichEditLogicTest, FadeColoursRunFromNormalToHoverByFrame) {
    const COLORREF normal = RGB(0x33, 0x33, 0x33);  // 3355443
    const COLORREF hover = RGB(0x44, 0x44, 0x44);   // 4473924
    const struct {
        COLORREF from;
        COLORREF to;
        int frame;
        int last;
        COLORREF expected;
    } rows[] = {
        {normal, hover, 0, 12, normal},
        {normal, hover, 12, 12, hover},
        {normal, hover, 6, 12, RGB(0x3B, 0x3B, 0x3B)},  // 59.5 truncated
        {normal, hover, 1, 12, RGB(0x34, 0x34, 0x34)},  // 52.4
        {normal, hover, 11, 12, RGB(0x42, 0x42, 0x42)}, // 66.58
        // Channels on their own, downwards too.
        {RGB(255, 0, 100), RGB(0, 255, 100), 3, 12, RGB(191, 63, 100)},
        {RGB(10, 20, 30), RGB(200, 100, 0), 4, 12, RGB(73, 46, 20)},
        // No frames: the start colour.
        {normal, hover, 5, 0, normal},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "frame " << row.frame << " of " << row.last);
        EXPECT_EQ(row.expected, GenericRichEditControl::BlendColor(row.from, row.to, row.frame, row.last));
    }
}

// Five is subtracted from each channel without clamping, and exactly 0 is the one value that goes
// up instead. Channels 1 to 4 would therefore wrap to the top of the byte: 4 becomes 255, while 5
// becomes 0.
TEST(RichEditLogicTest, ThePlaceholderBackgroundIsTheFillShadedByFive) {
    const struct {
        COLORREF fill;
        COLORREF expected;
    } rows[] = {
        {RGB(0x33, 0x33, 0x33), RGB(0x2E, 0x2E, 0x2E)},
        {RGB(255, 255, 255), RGB(250, 250, 250)},
        {RGB(0, 4, 5), RGB(5, 255, 0)},  // 0 becomes 5; 4 - 5 wraps
        {RGB(0, 0, 0), RGB(5, 5, 5)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.expected, GenericRichEditControl::PlaceholderBackground(row.fill));
    // The alpha byte is dropped and the order turned round: ARGB keeps red in bits 16 to 23, a
    // COLORREF in its lowest byte, so 0xFF123456 becomes 0x00563412.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), GenericRichEditControl::ArgbToColorRef(0xFF123456u));
}

// Where both bits of a pair are set, one wins: 0x30 gives upper case alone and 0xC0 right
// alignment alone.
TEST(RichEditLogicTest, StyledEditStylesFollowThePlainRulesButIntegerIsAFlag) {
    constexpr DWORD base = StyledEditControl::kStyledEditStyle;
    const struct {
        const char* name;
        int32_t attributes;
        int32_t ex;
        DWORD expected;
        bool integer;
    } rows[] = {
        {"plain", 0x3, 0, base, false},
        {"password", 0x200003, 0, base | ES_PASSWORD, false},
        {"multi-line", 0x10003, 0, base | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, false},
        {"integer", 0x13, 0, base, true},
        {"upper before lower", 0x3, 0x30, base | ES_UPPERCASE, false},
        {"lower", 0x3, 0x20, base | ES_LOWERCASE, false},
        {"right before centre", 0x3, 0xC0, base | ES_RIGHT, false},
        {"centre", 0x3, 0x80, base | ES_CENTER, false},
        {"scroll bars need multi-line", 0x3, 0x308, base, false},
        {"multi-line with scroll bars and wrap", 0x10003, 0x308,
         (base & ~static_cast<DWORD>(ES_AUTOHSCROLL)) | 0x1044 | WS_HSCROLL | WS_VSCROLL, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rules edit the style in place, so each row has to start from a fresh base or it
        // would inherit the bits of the row before.
        DWORD style = base;
        EXPECT_EQ(row.integer, StyledEditControl::ApplyStyleRules(row.attributes, row.ex, style));
        EXPECT_EQ(row.expected, style);
        // Integer is reported only through the return value; ES_NUMBER must stay out of the style
        // even in the integer row.
        EXPECT_EQ(0u, style & ES_NUMBER);
    }
}

// The result is in twips, 1440 to the inch and 20 to the point: the mean of font height and client
// height, which is the font height plus half the spare room. The point size is cut to a whole
// number first: 16 pixels at 120 dpi are 9.6 points, taken as 9, so (180 + 240) / 2 = 210. A dpi
// of 0 yields 0 instead of a division by zero.
TEST(RichEditLogicTest, CentringLineSpacingPutsOneLineInTheMiddle) {
    const struct {
        LONG lfHeight;
        int client;
        int dpi;
        LONG expected;
    } rows[] = {
        // A box three times a 13-pixel font: (9 * 20 + 39 * 15) / 2 = 382.5.
        {-13, 39, 96, 382},
        {13, 39, 96, 382},   // the sign does not matter
        {-11, 17, 96, 207},   // 11 * 72 / 96 = 8 (integral): (160 + 255) / 2
        {-16, 20, 120, 210},  // 9 * 20 = 180 and 20 * 1440 / 120 = 240
        {-13, 39, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.lfHeight << " in " << row.client << " at " << row.dpi);
        EXPECT_EQ(row.expected, StyledEditControl::CenteringLineSpacing(row.lfHeight, row.client, row.dpi));
    }
}

// Read means first + visible + offset >= count - ignored. With 200 lines and 5 ignored the
// threshold is 195: 189 + 6 reaches it, 188 + 6 does not, and a wheel offset of 3 lets 186 + 6
// reach it too. A short text passes at once, since 3 - 5 is negative.
TEST(RichEditLogicTest, TheTextIsReadWhenItsLastUnignoredLineIsInView) {
    const struct {
        const char* name;
        int first;
        int visible;
        int offset;
        int count;
        int ignored;
        bool read;
    } rows[] = {
        {"a text shorter than the box", 0, 6, 0, 3, 5, true},
        {"top of a long text", 0, 6, 0, 200, 5, false},
        {"one short of the default", 188, 6, 0, 200, 5, false},
        {"the default five lines early", 189, 6, 0, 200, 5, true},
        {"none ignored: the last line", 194, 6, 0, 200, 0, true},
        {"none ignored: one short", 193, 6, 0, 200, 0, false},
        {"a wheel notch ahead", 186, 6, 3, 200, 5, true},
        {"a wheel notch back", 189, 6, -3, 200, 5, false},
        // A line height (13) added to a line index in place of the visible
        // lines would read a 6-line box with ten lines unseen; this does not.
        {"six lines, ten unseen", 184, 6, 0, 200, 5, false},
        {"forty lines at the bottom", 160, 40, 0, 200, 5, true},
        {"forty lines, one short", 154, 40, 0, 200, 5, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.read,
                  ScrollableTextControl::IsReadToEnd(row.first, row.visible, row.offset, row.count, row.ignored));
    }
}

TEST(RichEditLogicTest, VisibleLinesCountAPartlyShownLineAndWheelOffsetsLeadTheWheel) {
    // The division rounds up: 70 / 11 is 6.4 and counts as 7, while 66 / 11 stays 6. A line height
    // of 0, meaning none is known, gives 0 lines.
    const struct {
        int client;
        int line;
        int visible;
    } lines[] = {{66, 11, 6}, {70, 11, 7}, {440, 11, 40}, {600, 15, 40}, {70, 0, 0}, {0, 11, 0}};
    for (const auto& row : lines)
        EXPECT_EQ(row.visible, ScrollableTextControl::VisibleLines(row.client, row.line)) << row.client << "/" << row.line;
    // A negative delta scrolls down and so gives a positive offset. Whole notches of 120 are
    // counted before multiplying by the lines: -60 gives 0, where multiplying first would give 180
    // / 120 = 1.
    const struct {
        int delta;
        int scrollLines;
        int offset;
    } wheels[] = {{-120, 3, 3}, {120, 3, -3}, {-240, 3, 6}, {-60, 3, 0}, {-120, 1, 1}};
    for (const auto& row : wheels)
        EXPECT_EQ(row.offset, ScrollableTextControl::WheelOffset(row.delta, row.scrollLines)) << row.delta;
}

}  // namespace
