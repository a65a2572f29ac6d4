// The custom frame's geometry: part rectangles, measuring at other DPIs, the
// placement properties, the part property fallback and hit codes on a real
// (hidden) window.
#include "stubs/setup/nativeui/CustomFrame.h"
#include "stubs/setup/nativeui/CustomFrameLayout.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/FramesShotPath.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <gtest/gtest.h>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// Checks the geometry, hit codes and painting of a custom-drawn window frame, first as plain
// arithmetic on a layout object, then through a frame bound to a hidden window. The measuring
// tests hand the frame solid images, whose sizes become the part sizes, and measure before reading
// the placement properties, because those percentages are taken of the measured heights. The
// painting test draws into a memory bitmap and reads pixels back, while a timer host that just
// records lets it step the fades by hand. Window and timer are declared before the frame that uses
// them and so outlive it.
struct WindowDestroyer {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

// A hidden captioned popup of the given size.
WindowPtr MakeWindow(DWORD style, int width, int height) {
    // STATIC is a predefined window class, so nothing has to be registered first, and without
    // WS_VISIBLE the window stays hidden. It sits at 0, 0, so window and screen coordinates agree.
    // A failed creation gives an empty pointer, hence the asserts in the callers.
    return WindowPtr(CreateWindowExW(0, L"STATIC", L"Frame", WS_POPUP | style, 0, 0, width, height, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr));
}

// The image's size is what counts for the geometry, so a part has to be set before MeasureParts
// runs.
void SetPart(CustomFrame& frame, CustomFramePart part, int width, int height) {
    frame.GetPartImage(part).SetImage(MakeSolidImage(width, height, 0xFF0000FF));
}

// The issue's frame: top 4, caption 30, sides 4, 30 x 20 buttons.
void SetIssueParts(CustomFrame& frame) {
    // Strips are one pixel long in the direction that is not measured: height counts for top and
    // caption, width for the left side. In a 408 wide window the close button then starts at 408 -
    // 4 - 30 = 374.
    SetPart(frame, kFrameTopMid, 1, 4);
    SetPart(frame, kFrameCaption, 1, 30);
    SetPart(frame, kFrameLeft, 4, 1);
    SetPart(frame, kSysCloseNormal, 30, 20);
    SetPart(frame, kSysMinNormal, 30, 20);
}

void ExpectRect(const RECT& actual, LONG left, LONG top, LONG right, LONG bottom) {
    EXPECT_EQ(actual.left, left);
    EXPECT_EQ(actual.top, top);
    EXPECT_EQ(actual.right, right);
    EXPECT_EQ(actual.bottom, bottom);
}

}  // namespace

// W 500, close 30 x 20, sides 4, top 4, caption 30, minimize 28 x 20,
// spacing 1: origin x = 500 - xpos - 30 - 4 - (1 + 28) per box = 437.
TEST(CustomFrameLayout, PlacesButtonsIconAndCaption) {
    // An absent box takes no room: with no maximize box its rectangle starts at 466, where the
    // close button starts, but keeps the minimize width of 28 and ends at 494. Right to left
    // mirrors x about the width, so 437 to 465 becomes 500 - 465 = 35 to 500 - 437 = 63.
    struct Case {
        const char* name;
        bool minimize, maximize, rtl, fromFrameTop;
        int buttonX, buttonY, captionHeight;
        RECT minimizeRect, maximizeRect, closeRect, iconRect, captionRect;
    } cases[] = {
        {"minimize box", true, false, false, false, 0, 1, 30,
         {437, 5, 465, 25}, {466, 5, 494, 25}, {466, 5, 496, 25}, {6, 9, 22, 25}, {4, 0, 500, 34}},
        {"minimize and maximize", true, true, false, false, 0, 1, 30,
         {408, 5, 436, 25}, {437, 5, 465, 25}, {466, 5, 496, 25}, {6, 9, 22, 25}, {4, 0, 500, 34}},
        {"close only", false, false, false, false, 0, 1, 30,
         {466, 5, 494, 25}, {466, 5, 494, 25}, {466, 5, 496, 25}, {6, 9, 22, 25}, {4, 0, 500, 34}},
        {"x position 3", true, false, false, false, 3, 1, 30,
         {434, 5, 462, 25}, {463, 5, 491, 25}, {463, 5, 493, 25}, {6, 9, 22, 25}, {4, 0, 500, 34}},
        // From the frame top the top border is not added.
        {"from frame top", true, false, false, true, 0, 1, 30,
         {437, 1, 465, 21}, {466, 1, 494, 21}, {466, 1, 496, 21}, {6, 9, 22, 25}, {4, 0, 500, 34}},
        // (25 + 4) / 2 rounds up to 15.
        {"odd band height", true, false, false, false, 0, 1, 25,
         {437, 5, 465, 25}, {466, 5, 494, 25}, {466, 5, 496, 25}, {6, 7, 22, 23}, {4, 0, 500, 29}},
        {"right to left", true, false, true, false, 0, 1, 30,
         {35, 5, 63, 25}, {6, 5, 34, 25}, {4, 5, 34, 25}, {478, 9, 494, 25}, {0, 0, 496, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh layout per row keeps the previous row's flags out. The 16 x 16 icon starts 2
        // past the side border, at 6, and is centred on border plus caption: (30 + 4) / 2 = 17,
        // less 8, gives top 9.
        CustomFrameLayout layout;
        layout.captionHeight = c.captionHeight;
        layout.topBorderHeight = 4;
        layout.sideBorderWidth = 4;
        layout.closeWidth = 30;
        layout.closeHeight = 20;
        layout.minimizeWidth = 28;
        layout.minimizeHeight = 20;
        layout.hasCaption = true;
        layout.hasMinimizeBox = c.minimize;
        layout.hasMaximizeBox = c.maximize;
        layout.rightToLeftLayout = c.rtl;
        layout.buttonsFromFrameTop = c.fromFrameTop;
        // buttonX counts inwards from the right, so 3 moves the buttons from 437 and 466 to 434
        // and 463 while icon and caption stay. buttonY 1 is added to the top border of 4, giving y
        // 5, unless the buttons count from the frame top.
        layout.buttonX = c.buttonX;
        layout.buttonY = c.buttonY;
        const RECT* expected[] = {&c.minimizeRect, &c.maximizeRect, &c.closeRect, &c.iconRect, &c.captionRect};
        // The part number doubles as the index into expected, so that array must keep the
        // enumerators' order, from kMinimizeButton as 0 to kCaption as 4.
        for (int part = CustomFrameLayout::kMinimizeButton; part <= CustomFrameLayout::kCaption; ++part) {
            SCOPED_TRACE(part);
            const RECT* e = expected[part];
            ExpectRect(layout.GetPartRect(part, 500), e->left, e->top, e->right, e->bottom);
        }
    }
}

TEST(CustomFrameLayout, MarginsAndTitleRect) {
    CustomFrameLayout layout;
    layout.captionHeight = 30;
    layout.topBorderHeight = 4;
    layout.sideBorderWidth = 4;
    layout.closeWidth = 30;
    layout.minimizeWidth = 28;
    layout.hasMinimizeBox = true;
    layout.hasCaption = true;
    // Margins are thicknesses held in a RECT, not coordinates: the top one is border plus caption,
    // 4 + 30 = 34.
    ExpectRect(layout.GetMargins(), 4, 34, 4, 4);
    // The title starts 4 past the side border, at 8, and ends where the leftmost button begins,
    // 500 - 30 - 4 - (1 + 28) = 437.
    ExpectRect(layout.GetTitleRect(500), 8, 0, 437, 34);
    layout.hasSmallIcon = true;
    EXPECT_EQ(layout.GetTitleRect(500).left, 8 + 16 + 2);
    layout.hasCaption = false;
    // captionHeight is still 30 here: the flag decides whether the caption counts, not the height.
    ExpectRect(layout.GetMargins(), 4, 4, 4, 4);
}

class CustomFrameTest : public ImageTest {
protected:
    ForwardingDbSupport db;
};

TEST_F(CustomFrameTest, MeasurePartsScalesCaptionAndButtonsOnly) {
    // The scale is dpi / 96: at 120 the caption gives 20 x 1.25 = 25 and the minimize width 28 x
    // 1.25 = 35; at 144 the close width gives 30 x 1.5 = 45.
    struct Case {
        int dpi;
        int caption, topBorder, side, closeWidth, closeHeight, minimizeWidth, minimizeHeight;
    } cases[] = {
        {96, 20, 4, 4, 30, 20, 28, 20},
        // 30 x 1.25 = 37.5 rounds to 38; the borders stay.
        {120, 25, 4, 4, 38, 25, 35, 25},
        {144, 30, 4, 4, 45, 30, 42, 30},
    };
    WindowPtr window = MakeWindow(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 408, 338);
    ASSERT_TRUE(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        CustomFrame frame(db, window.get(), L"", false);
        SetPart(frame, kFrameCaption, 1, 20);
        SetPart(frame, kFrameTopMid, 1, 4);
        SetPart(frame, kFrameLeft, 4, 1);
        SetPart(frame, kSysCloseNormal, 30, 20);
        SetPart(frame, kSysMinNormal, 28, 20);
        frame.MeasureParts(c.dpi);
        const CustomFrameLayout& layout = frame.GetLayout();
        EXPECT_EQ(layout.captionHeight, c.caption);
        EXPECT_EQ(layout.topBorderHeight, c.topBorder);
        EXPECT_EQ(layout.sideBorderWidth, c.side);
        EXPECT_EQ(layout.closeWidth, c.closeWidth);
        EXPECT_EQ(layout.closeHeight, c.closeHeight);
        EXPECT_EQ(layout.minimizeWidth, c.minimizeWidth);
        EXPECT_EQ(layout.minimizeHeight, c.minimizeHeight);
    }
}

TEST_F(CustomFrameTest, MissingImagesMeasureZero) {
    WindowPtr window = MakeWindow(WS_CAPTION | WS_SYSMENU, 408, 338);
    ASSERT_TRUE(window);
    CustomFrame frame(db, window.get(), L"", false);
    // One part is given, so its 4 beside the zeros shows that a missing image empties its own part
    // and not the others. The 4 also stays unscaled at 120 DPI.
    SetPart(frame, kFrameLeft, 4, 1);
    frame.MeasureParts(120);
    const CustomFrameLayout& layout = frame.GetLayout();
    EXPECT_EQ(layout.captionHeight, 0);
    EXPECT_EQ(layout.topBorderHeight, 0);
    EXPECT_EQ(layout.sideBorderWidth, 4);
    EXPECT_EQ(layout.closeWidth, 0);
    EXPECT_EQ(layout.minimizeHeight, 0);
}

// Caption 100 and top border 4 make the percentages read as pixels.
TEST_F(CustomFrameTest, PlacementPropertiesKeepDefaultsOutsideTheirBounds) {
    // Neighbouring rows show the upper bounds: spacing takes 24 but not 25, x and y take 29 but
    // not 30. Zero is a value, not a missing one. Negative numbers and text that is not wholly a
    // number, such as "5x" or " 5" with its leading space, leave the defaults.
    struct Case {
        const wchar_t* spacing;
        const wchar_t* xpos;
        const wchar_t* ypos;
        const wchar_t* fromFrame;
        int expectedSpacing, expectedX, expectedY;
    } cases[] = {
        {L"", L"", L"", L"", 1, 0, 4},
        // YPOS 50 is ignored: the default 4 percent stays.
        {L"", L"", L"50", L"", 1, 0, 4},
        {L"24", L"29", L"29", L"", 24, 29, 29},
        {L"25", L"30", L"30", L"", 1, 0, 4},
        {L"0", L"0", L"0", L"", 0, 0, 0},
        {L"-1", L"-1", L"-1", L"", 1, 0, 4},
        {L"x", L"5x", L" 5", L"", 1, 0, 4},
        // From the frame top the base is caption + top border (104).
        {L"", L"25", L"25", L"1", 1, 26, 26},
        {L"", L"", L"", L"1", 1, 0, 4},
    };
    WindowPtr window = MakeWindow(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 408, 338);
    ASSERT_TRUE(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spacing '" << c.spacing << "' x '" << c.xpos << "' y '" << c.ypos
                                        << "' from frame '" << c.fromFrame << "'");
        db.properties[L"TW_CF_SYS_BTNS_SPACING"] = c.spacing;
        db.properties[L"TW_CF_SYS_BTNS_XPOS"] = c.xpos;
        db.properties[L"TW_CF_SYS_BTNS_YPOS"] = c.ypos;
        db.properties[L"TW_CF_SYS_BTNS_YPOS_FROM_FRAME"] = c.fromFrame;
        CustomFrame frame(db, window.get(), L"", false);
        SetPart(frame, kFrameCaption, 1, 100);
        SetPart(frame, kFrameTopMid, 1, 4);
        // Measuring has to come first, as the percentages are taken of the caption height. With
        // 104 as the base, 25 percent gives 26, and the default 4 percent gives 4.16, which ends
        // as 4.
        frame.MeasureParts(96);
        frame.ReadPlacementProperties();
        EXPECT_EQ(frame.GetLayout().buttonSpacing, c.expectedSpacing);
        EXPECT_EQ(frame.GetLayout().buttonX, c.expectedX);
        EXPECT_EQ(frame.GetLayout().buttonY, c.expectedY);
    }
}

TEST_F(CustomFrameTest, PartPropertyFallsBackToThePlainPartName) {
    // A key is the prefix TW_CF_, the skin name and the part name run together: skin Blue and part
    // FrameLeft look for TW_CF_BlueFrameLeft, then for TW_CF_FrameLeft. With an empty skin the two
    // keys are the same.
    db.properties[L"TW_CF_BlueFrameCaption"] = L"BlueCaption";
    db.properties[L"TW_CF_FrameCaption"] = L"PlainCaption";
    db.properties[L"TW_CF_FrameLeft"] = L"PlainLeft";
    db.properties[L"TW_CF_BlueFrameRight"] = L"";
    struct Case {
        const wchar_t* skin;
        const wchar_t* part;
        const wchar_t* expected;
    } cases[] = {
        {L"Blue", L"FrameLeft", L"PlainLeft"},        // the skin lacks it
        {L"Blue", L"FrameCaption", L"BlueCaption"},   // the skin's wins
        {L"Blue", L"FrameRight", L""},                // neither has it
        {L"", L"FrameLeft", L"PlainLeft"},
        {L"", L"FrameCaption", L"PlainCaption"},
    };
    WindowPtr window = MakeWindow(WS_CAPTION | WS_SYSMENU, 408, 338);
    ASSERT_TRUE(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skin '" << c.skin << "' part " << c.part);
        CustomFrame frame(db, window.get(), c.skin, false);
        EXPECT_EQ(frame.GetPartProperty(c.part), c.expected);
    }
}

// The issue's 408 x 338 window: buttons at y 5 to 25 (4 % of 30 plus the
// top border), minimize x 343 to 373, close x 374 to 404.
TEST_F(CustomFrameTest, HitTestAnswersFrameCodes) {
    WindowPtr window = MakeWindow(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 408, 338);
    ASSERT_TRUE(window);
    // The buttons are placed from the right edge, so the points below hold just for a width of
    // exactly 408; another size stops the test here.
    RECT windowRect = {};
    GetWindowRect(window.get(), &windowRect);
    ASSERT_EQ(windowRect.right - windowRect.left, 408);
    // The icon's place answers HTSYSMENU while the window has a small icon. IDI_APPLICATION is a
    // shared system icon, so it is not destroyed.
    SendMessageW(window.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(LoadIconW(nullptr, IDI_APPLICATION)));

    for (bool drag : {false, true}) {
        SCOPED_TRACE(drag ? "drag from any point" : "plain");
        CustomFrame frame(db, window.get(), L"", drag);
        SetIssueParts(frame);
        frame.MeasureParts(96);
        frame.ReadPlacementProperties();
        const RECT icon = frame.GetPartRect(CustomFrameLayout::kIcon);
        // Right and bottom edges are exclusive: x 373 is the first column past the minimize button
        // and the one spacing column before the close button, so it answers caption. Row 33 is the
        // last of the band, which ends at 4 + 30 = 34. The left border answers like the client
        // area, not as a sizing edge.
        struct Case {
            const char* name;
            POINT point;
            LRESULT code;
            bool handled;
        } cases[] = {
            {"close", {389, 15}, HTCLOSE, true},
            {"close corner", {374, 5}, HTCLOSE, true},
            {"minimize", {358, 15}, HTMINBUTTON, true},
            {"between the buttons", {373, 15}, HTCAPTION, true},
            {"icon", {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2}, HTSYSMENU, true},
            {"caption", {204, 20}, HTCAPTION, true},
            {"caption bottom row", {204, 33}, HTCAPTION, true},
            {"client", {204, 150}, drag ? LRESULT(HTCAPTION) : LRESULT(HTCLIENT), drag},
            {"left border", {1, 150}, drag ? LRESULT(HTCAPTION) : LRESULT(HTCLIENT), drag},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Seeded with the opposite of the expected value, so a HitTest that does not write the
            // flag fails the check below.
            bool handled = !c.handled;
            EXPECT_EQ(frame.HitTest(c.point, handled), c.code);
            EXPECT_EQ(handled, c.handled);
        }
    }

    // Without a small icon the icon's place is caption.
    SendMessageW(window.get(), WM_SETICON, ICON_SMALL, 0);
    // Built after the icon is removed, so nothing a frame may remember of the icon can decide the
    // answer.
    CustomFrame frame(db, window.get(), L"", false);
    SetIssueParts(frame);
    frame.MeasureParts(96);
    frame.ReadPlacementProperties();
    const RECT icon = frame.GetPartRect(CustomFrameLayout::kIcon);
    bool handled = false;
    // A small icon on the class could stand in for the window's own, so the test makes sure there
    // is none.
    ASSERT_EQ(GetClassLongPtrW(window.get(), GCLP_HICONSM), 0);
    EXPECT_EQ(frame.HitTest({(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2}, handled),
              LRESULT(HTCAPTION));
}

// The boxes and the caption come from the window style, re-read on a layout
// change.
TEST_F(CustomFrameTest, HitTestFollowsTheWindowStyle) {
    // WS_CAPTION is WS_BORDER together with WS_DLGFRAME, so WS_BORDER alone gives no caption. The
    // place of a missing box answers as caption: 358, 15 is the maximize button in the first row
    // and plain band in the third.
    struct Case {
        const char* name;
        DWORD style;
        bool maximize;
        POINT point;
        LRESULT code;
    } cases[] = {
        // Origin 408 - 30 - 4 - 2 x 31 = 312: minimize 312, maximize 343.
        {"maximize box", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, true, {358, 15}, HTMAXBUTTON},
        {"minimize left of it", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, true, {327, 15}, HTMINBUTTON},
        {"no minimize box", WS_CAPTION | WS_SYSMENU, false, {358, 15}, HTCAPTION},
        // Without a caption the close place is caption band.
        {"no caption", WS_BORDER | WS_SYSMENU, false, {389, 15}, HTCAPTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowPtr window = MakeWindow(c.style, 408, 338);
        ASSERT_TRUE(window);
        CustomFrame frame(db, window.get(), L"", false);
        SetIssueParts(frame);
        frame.MeasureParts(96);
        frame.ReadPlacementProperties();
        // The return value tells whether there is a maximize box: true in the two rows with
        // WS_MAXIMIZEBOX, false in the other two.
        EXPECT_EQ(frame.OnLayoutChanged(), c.maximize);
        bool handled = false;
        EXPECT_EQ(frame.HitTest(c.point, handled), c.code);
        EXPECT_TRUE(handled);
    }
}

namespace {

// A timer host that only records; the test steps the animations itself.
struct RecordingTimer : FrameAnimationTimer {
    // Adds the animation without looking for an earlier entry, so a fade started twice would be
    // listed twice. The pointers are compared here, not owned.
    void Start(UINT intervalMs, FrameAnimation* animation) override {
        interval = intervalMs;
        running.push_back(animation);
    }
    void Stop(FrameAnimation* animation) override {
        // After an erase the next entry slides into slot i, so i steps back to look at it. At 0
        // the unsigned index wraps and the loop's ++i brings it back to 0. An animation that is
        // not listed changes nothing.
        for (size_t i = 0; i < running.size(); ++i)
            if (running[i] == animation) running.erase(running.begin() + static_cast<std::ptrdiff_t>(i--));
    }
    UINT interval = 0;
    std::vector<FrameAnimation*> running;
};

// COLORREF keeps red in the low byte, ARGB keeps blue there, so the channels change places and
// full alpha is added: RGB(10, 20, 240), stored as 0x00F0140A, becomes 0xFF0A14F0.
Gdiplus::ARGB Opaque(COLORREF colour) {
    return 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

// The frame drawn into a window-sized memory bitmap; its pixels read back.
class FrameCanvas {
public:
    FrameCanvas(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
        bitmap_ = MakeDibSection(width, height, &bits_);
        previous_ = SelectObject(dc_, bitmap_);
        width_ = width;
        // A marker colour: a pixel that still reads 0x12, 0x34, 0x56 has not been painted.
        for (int i = 0; i < width * height; ++i) bits_[i] = 0x123456;
    }
    // The old object goes back first, because GDI does not delete a bitmap that is still selected
    // into a DC.
    ~FrameCanvas() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    COLORREF Pixel(int x, int y) const {
        // GDI may batch drawing calls, so they are flushed before the memory is read directly.
        GdiFlush();
        // Rows run from the top with no padding between them. The value is 0x00RRGGBB, so the
        // channels are taken apart and rebuilt as a COLORREF. x and y are not checked against the
        // size.
        const uint32_t value = bits_[y * width_ + x];
        return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    }
    HBITMAP Bitmap() const { return bitmap_; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
    uint32_t* bits_ = nullptr;
    int width_;
};

// Tolerance 0 asks for an exact match; half-way fades get a little room for rounding. The hex in a
// failure text is a COLORREF, so it reads blue, green, red.
void ExpectNear(COLORREF actual, COLORREF expected, int tolerance) {
    EXPECT_NEAR(GetRValue(actual), GetRValue(expected), tolerance) << std::hex << actual << " vs " << expected;
    EXPECT_NEAR(GetGValue(actual), GetGValue(expected), tolerance) << std::hex << actual << " vs " << expected;
    EXPECT_NEAR(GetBValue(actual), GetBValue(expected), tolerance) << std::hex << actual << " vs " << expected;
}

}  // namespace

// The close button's hover: 12 steps at 35 frames a second from the normal
// image to the hot one, and back on leaving; pressing and deactivating pick
// their images without a fade; the client area is left alone.
TEST_F(CustomFrameTest, PaintFadesTheButtonsBetweenTheirImages) {
    const COLORREF normal = RGB(200, 0, 0), hot = RGB(0, 200, 0), down = RGB(0, 0, 200), inactive = RGB(90, 90, 90);
    const COLORREF caption = RGB(10, 20, 240), captionInactive = RGB(10, 20, 100);
    WindowPtr window = MakeWindow(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 408, 338);
    ASSERT_TRUE(window);
    // Declared before the frames, because a frame with a running fade calls Stop on it while being
    // destroyed.
    RecordingTimer timer;
    CustomFrame frame(db, nullptr, &timer, window.get(), L"", false);
    SetIssueParts(frame);
    frame.GetPartImage(kFrameCaption).SetImage(MakeSolidImage(1, 30, Opaque(caption)));
    frame.GetPartImage(kFrameCaptionInactive).SetImage(MakeSolidImage(1, 30, Opaque(captionInactive)));
    frame.GetPartImage(kSysCloseNormal).SetImage(MakeSolidImage(30, 20, Opaque(normal)));
    frame.GetPartImage(kSysCloseHot).SetImage(MakeSolidImage(30, 20, Opaque(hot)));
    frame.GetPartImage(kSysCloseDown).SetImage(MakeSolidImage(30, 20, Opaque(down)));
    frame.GetPartImage(kSysCloseInactive).SetImage(MakeSolidImage(30, 20, Opaque(inactive)));
    frame.MeasureParts(96);
    frame.ReadPlacementProperties();
    FrameCanvas canvas(408, 338);
    const RECT close = frame.GetPartRect(CustomFrameLayout::kCloseButton);
    const int x = (close.left + close.right) / 2, y = (close.top + close.bottom) / 2;
    FrameAnimation* fade = frame.GetAnimation(FramePainter::kClosePart);
    ASSERT_NE(fade, nullptr);
    // A linear mix per channel: half way from 200, 0, 0 to 0, 200, 0 is 100, 100, 0, and three
    // quarters of the way is 50, 150, 0.
    const auto blend = [](COLORREF from, COLORREF to, float t) {
        return RGB(GetRValue(from) + (GetRValue(to) - GetRValue(from)) * t,
                   GetGValue(from) + (GetGValue(to) - GetGValue(from)) * t,
                   GetBValue(from) + (GetBValue(to) - GetBValue(from)) * t);
    };
    // Plays the timer's part, then redraws the whole frame so that the next pixel read shows the
    // fade's new position.
    const auto steps = [&](int count) {
        for (int i = 0; i < count; ++i) fade->Step();
        frame.DrawFrame(canvas.Dc());
    };

    frame.DrawFrame(canvas.Dc());
    ExpectNear(canvas.Pixel(x, y), normal, 0);
    ExpectNear(canvas.Pixel(204, 20), caption, 0);
    ExpectNear(canvas.Pixel(204, 150), RGB(0x12, 0x34, 0x56), 0);  // the client stays

    {
        SCOPED_TRACE("onto the button");
        frame.Paint(canvas.Dc(), FramePainter::kClosePart, FramePainter::kHot, false);
        EXPECT_EQ(timer.interval, 1000u / 35);
        ASSERT_EQ(timer.running.size(), 1u);
        EXPECT_TRUE(fade->IsRunning());
        EXPECT_EQ(fade->GetLastFrame(), 12);
        steps(6);
        ExpectNear(canvas.Pixel(x, y), blend(normal, hot, 0.5f), 3);
        steps(7);  // the twelfth step and the end of the run
        EXPECT_FALSE(fade->IsRunning());
        EXPECT_TRUE(timer.running.empty());
        ExpectNear(canvas.Pixel(x, y), hot, 0);
    }
    {
        SCOPED_TRACE("off the button");
        frame.Paint(canvas.Dc(), FramePainter::kClosePart, FramePainter::kNormal, false);
        EXPECT_EQ(fade->GetDirection(), -1);
        // The way back starts at frame 12, so three steps leave frame 9, and 9 / 12 = 0.75 of the
        // hot image. Nine of the next ten steps reach frame 0 and the last one ends the run.
        steps(3);
        ExpectNear(canvas.Pixel(x, y), blend(normal, hot, 0.75f), 3);
        steps(10);
        ExpectNear(canvas.Pixel(x, y), normal, 0);
    }
    {
        SCOPED_TRACE("pressed, then deactivated");
        // The pixel is read straight after this call with no step between, so Paint itself has to
        // draw the pressed image and end the fade.
        frame.Paint(canvas.Dc(), FramePainter::kClosePart, FramePainter::kPressed, false);
        EXPECT_FALSE(fade->IsRunning());
        ExpectNear(canvas.Pixel(x, y), down, 0);
        frame.Paint(canvas.Dc(), FramePainter::kFramePart, FramePainter::kInactive, false);
        EXPECT_EQ(frame.GetState(FramePainter::kClosePart), FramePainter::kInactive);
        EXPECT_EQ(frame.GetState(FramePainter::kMinimizePart), FramePainter::kInactive);
        ExpectNear(canvas.Pixel(x, y), inactive, 0);
        ExpectNear(canvas.Pixel(204, 20), captionInactive, 0);
        // Inactive, the fade starts from the inactive image.
        frame.Paint(canvas.Dc(), FramePainter::kClosePart, FramePainter::kHot, false);
        steps(6);
        // Half way from 90, 90, 90 to 0, 200, 0 is 45, 145, 45. The fade stays at frame 6 and is
        // still listed with the timer, which the last count relies on.
        ExpectNear(canvas.Pixel(x, y), blend(inactive, hot, 0.5f), 3);
    }
    EXPECT_TRUE(SaveBitmapPngTo(canvas.Bitmap(), FramesShotPath(L"custom_frame_fading_inactive")));

    // A fade left running stops with the frame: the host hears of it.
    {
        // Shares the timer with the first frame, whose fade is still listed, so there are two
        // entries until this frame is destroyed at the end of the block and takes out its own.
        CustomFrame other(db, nullptr, &timer, window.get(), L"", false);
        SetIssueParts(other);
        other.MeasureParts(96);
        other.Paint(nullptr, FramePainter::kClosePart, FramePainter::kHot, false);
        ASSERT_FALSE(timer.running.empty());
    }
    EXPECT_EQ(timer.running.size(), 1u) << "only the first frame's fade is left";
}

// Without a caption there is no close button to paint; without a minimize
// box no minimize button.
TEST_F(CustomFrameTest, PaintIgnoresButtonsTheWindowLacks) {
    // Pressed serves as the new state because it takes effect without a fade. When the style lacks
    // the part, Paint must leave its state at the kNormal a new frame starts with.
    struct Case {
        const char* name;
        DWORD style;
        int part;
        bool changes;
    } cases[] = {
        {"close with caption", WS_CAPTION | WS_SYSMENU, FramePainter::kClosePart, true},
        {"close without caption", WS_BORDER | WS_SYSMENU, FramePainter::kClosePart, false},
        {"minimize with box", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FramePainter::kMinimizePart, true},
        {"minimize without box", WS_CAPTION | WS_SYSMENU, FramePainter::kMinimizePart, false},
        {"maximize without box", WS_CAPTION | WS_SYSMENU, FramePainter::kMaximizePart, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowPtr window = MakeWindow(c.style, 408, 338);
        ASSERT_TRUE(window);
        CustomFrame frame(db, window.get(), L"", false);
        SetIssueParts(frame);
        frame.MeasureParts(96);
        frame.Paint(nullptr, c.part, FramePainter::kPressed, false);
        EXPECT_EQ(frame.GetState(c.part), c.changes ? FramePainter::kPressed : FramePainter::kNormal);
    }
}
