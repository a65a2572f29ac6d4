// The element base (text, mnemonic, lines, states) and the kinds drawn
// without a dialog around them: buttons in system colours, the hover fade on
// the host's timer, plain glass text with composition off, the glass band as
// the dialog's caption element.
#include <gtest/gtest.h>

#include "stubs/setup/nativeui/ButtonElement.h"
#include "stubs/setup/nativeui/DrawElementText.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include "stubs/setup/nativeui/GlassExtenderElement.h"
#include "stubs/setup/nativeui/ImageHolder.h"
#include "stubs/setup/nativeui/TextElement.h"
#include "tests/support/nativeui/FakeControlHost.h"
#include "tests/support/nativeui/FramesShotPath.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/WineCheck.h"

namespace {

// The smallest kind: records what the base does.
class PlainElement : public VisualElement {
public:
    int GetKind() const override { return -1; }
    // Claims nothing and reports itself as transparent, so this element takes no part in mouse
    // handling.
    int HitTest(POINT, bool& claimed) override { claimed = false; return HTTRANSPARENT; }
    void Draw(HDC) override {}
};

// A doubled ampersand is a literal one and is skipped as a pair: in "&&&y" the first two form the
// pair and the third marks y. The result is upper case, and 0 means there is none, as with an
// ampersand at the very end.
TEST(VisualElementTest, MnemonicIsTheFirstSingleAmpersandsCharacter) {
    struct Case {
        const wchar_t* text;
        wchar_t mnemonic;
    } const cases[] = {
        {L"a&&b &x", L'X'}, {L"&Next", L'N'}, {L"a&&b", 0}, {L"end&", 0}, {L"&&&y", L'Y'},
        {L"", 0},           {L"plain", 0},    {L"&&&&", 0}, {L"&1", L'1'},
    };
    PlainElement element;
    for (const Case& c : cases) {
        element.SetText(c.text);
        EXPECT_EQ(element.GetMnemonic(), c.mnemonic) << c.text;
        // The text keeps its ampersands; only the mnemonic is derived from it.
        EXPECT_EQ(element.GetText(), c.text);
    }
}

TEST(VisualElementTest, MultiLineSplitsAtLineFeedsOnlyWhenAsked) {
    PlainElement element;
    element.SetText(L"one\ntwo\n\nfour");
    EXPECT_EQ(element.GetText(), L"one\ntwo\n\nfour");
    EXPECT_TRUE(element.GetFurtherLines().empty());
    element.SetMultiLine(true);
    // The text is set again after switching the mode, and the split is checked on this new text.
    // GetText then holds the first line and the others go to GetFurtherLines, where an empty line
    // stays as an empty string.
    element.SetText(L"one\ntwo\n\nfour");
    EXPECT_EQ(element.GetText(), L"one");
    EXPECT_EQ(element.GetFurtherLines(), (std::vector<std::wstring>{L"two", L"", L"four"}));
    element.SetText(L"single");
    // A text without line feeds also has to clear the further lines left by the one before.
    EXPECT_TRUE(element.GetFurtherLines().empty());
}

// A disabled element must not keep the focus, so SetEnabled(false) takes it away without a
// separate SetFocused call.
TEST(VisualElementTest, DisablingDropsTheFocus) {
    PlainElement element;
    element.SetFocused(true, false);
    element.SetEnabled(false);
    EXPECT_FALSE(element.IsFocused());
    EXPECT_FALSE(element.IsEnabled());
    EXPECT_EQ(element.GetDisabledTextColor(), GetSysColor(COLOR_GRAYTEXT));
}

// Gives each drawing test a visible parent window with an ElementHost covering its 320 x 120 area,
// so element rectangles and probe points use the same coordinates. The pixels are read from the
// host's window after Repaint.
class ElementDrawingTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 60, 60, 320, 120, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
        ASSERT_NE(host_.CreateHost(parent_, {0, 0, 320, 120}), nullptr);
    }
    void TearDown() override {
        // The host's window goes first, while its parent still exists; destroying the parent would
        // take its child windows with it.
        host_.DestroyWindow();
        DestroyWindow(parent_);
    }
    void Repaint() {
        // RDW_UPDATENOW paints before the call returns, so the pixels are current when a test
        // reads them.
        RedrawWindow(host_.GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        PumpMessagesFor(20);
    }
    // Looks for an exact colour match; the right and bottom edges of the rectangle are not
    // included.
    bool AnyPixel(const RECT& rect, COLORREF colour) {
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                if (WindowPixel(host_.GetHwnd(), x, y) == colour)
                    return true;
        return false;
    }

    HWND parent_ = nullptr;
    ElementHost host_;
};

TEST_F(ElementDrawingTest, ButtonWithoutImagesUsesSystemColours) {
    ButtonElement normal, disabled, hot;
    normal.SetText(L"Normal");
    disabled.SetText(L"Off");
    hot.SetText(L"Hot");
    normal.Attach(&host_, {10, 10, 100, 40}, true, true);
    disabled.Attach(&host_, {110, 10, 200, 40}, true, false);
    hot.Attach(&host_, {210, 10, 300, 40}, true, true);
    hot.SetVisualState(ButtonElement::kStateHot);
    // Stopping the fade keeps the probe at (212, 12) from seeing a colour between normal and hot.
    hot.GetHoverTransition().Stop();
    Repaint();
    SaveWholeWindowPng(parent_, FramesShotPath(L"elements_buttons_plain"));
    struct Probe {
        int x, y;
        int colour;
    } const probes[] = {
        {12, 12, COLOR_BTNFACE}, {10, 10, COLOR_BTNTEXT},  {98, 38, COLOR_BTNTEXT},
        {112, 12, COLOR_WINDOW}, {110, 25, COLOR_GRAYTEXT}, {212, 12, COLOR_BTNHIGHLIGHT},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(WindowPixel(host_.GetHwnd(), p.x, p.y), GetSysColor(p.colour)) << p.x << "," << p.y;
    }
    // The box is one pixel smaller at the right and bottom.
    EXPECT_NE(WindowPixel(host_.GetHwnd(), 99, 39), GetSysColor(COLOR_BTNTEXT));
}

TEST_F(ElementDrawingTest, HoverFadeRunsOnTheHostTimerToItsEnd) {
    ButtonElement button;
    // Colours are written as ARGB, so this is opaque blue for normal and the next one opaque red
    // for hot.
    button.SetImage(ButtonElement::kNormal, MakeSolidImage(8, 8, 0xFF0000FF));
    button.SetImage(ButtonElement::kHot, MakeSolidImage(8, 8, 0xFFFF0000));
    // Hides the button's content so that the probe at the centre sees only the image.
    button.SetContentShown(false);
    button.Attach(&host_, {10, 10, 110, 50}, true, true);
    Repaint();
    EXPECT_EQ(WindowPixel(host_.GetHwnd(), 60, 30), RGB(0, 0, 255));
    // Posted rather than sent, so it is handled in the pump that follows, as real mouse input
    // would be. The point is in the host's client coordinates.
    PostMessageW(host_.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(60, 30));
    PumpMessagesFor(10);
    EXPECT_TRUE(button.GetHoverTransition().IsRunning());
    // The loop is bounded, so a fade that never ends makes the next check fail instead of hanging
    // the test.
    for (int i = 0; i < 100 && button.GetHoverTransition().IsRunning(); ++i)
        PumpMessagesFor(20);
    EXPECT_FALSE(button.GetHoverTransition().IsRunning());
    EXPECT_EQ(button.GetHoverTransition().GetCurrentFrame(), button.GetHoverTransition().GetLastFrame());
    Repaint();
    EXPECT_EQ(WindowPixel(host_.GetHwnd(), 60, 30), RGB(255, 0, 0));
    SaveWholeWindowPng(parent_, FramesShotPath(L"elements_button_hot"));
}

TEST_F(ElementDrawingTest, GlassTextWithoutCompositionIsPlainText) {
    // Wine has no desktop composition (measured), so this is the plain branch.
    if (RunningUnderWine()) {
        EXPECT_FALSE(IsDesktopCompositionOn());
    }
    TextElement text;
    text.SetText(L"Glass text");
    text.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    text.SetTextColor(RGB(200, 0, 0));
    text.Attach(&host_, {10, 60, 200, 90}, true, true);
    host_.ExtendGlass(0, 0, 120, 0);  // the text lies on the glass rectangle
    // The glass rectangle is kept even when composition is off; it reaches below the text, which
    // ends at 90.
    EXPECT_EQ(host_.GetGlassRect().bottom, 120);
    Repaint();
    // One exact pixel is enough, because smoothed glyph edges may blend with the background.
    EXPECT_TRUE(AnyPixel({10, 60, 120, 80}, RGB(200, 0, 0)));
    SaveWholeWindowPng(parent_, FramesShotPath(L"elements_glass_text"));
}

// The glass branches through the seam table (Wine never composes).
TEST_F(ElementDrawingTest, GlassIsExtendedOnlyWithCompositionAndASheetForTheWholeClient) {
    ScopedFakeSystem fake;
    // The fake starts without composition, so no margins are passed to the system, though the host
    // still remembers the rectangle.
    host_.ExtendGlass(0, 0, 40, 0);
    EXPECT_TRUE(FakeSystem().glassExtensions.empty());
    EXPECT_EQ(host_.GetGlassRect().bottom, 40);

    FakeSystem().composition = true;
    // Composition alone is not enough: before Vista the answer has to stay false.
    FakeSystem().vista = false;
    EXPECT_FALSE(IsDesktopCompositionOn());
    FakeSystem().vista = true;
    EXPECT_TRUE(IsDesktopCompositionOn());
    // The arguments are left, right, top and bottom, as the four margin checks below show.
    // Different values are used so that a mix-up would be noticed.
    host_.ExtendGlass(2, 3, 40, 5);
    RECT client = {};
    GetClientRect(parent_, &client);
    host_.ExtendGlass(0, 0, client.bottom, 0);
    const auto& calls = FakeSystem().glassExtensions;
    ASSERT_EQ(calls.size(), 2u);
    // The glass is extended on the parent, the top-level window, and not on the host's own window.
    EXPECT_EQ(calls[0].first, parent_);
    EXPECT_EQ(calls[0].second.cxLeftWidth, 2);
    EXPECT_EQ(calls[0].second.cxRightWidth, 3);
    EXPECT_EQ(calls[0].second.cyTopHeight, 40);
    EXPECT_EQ(calls[0].second.cyBottomHeight, 5);
    // Glass down to the client's bottom is the whole sheet.
    EXPECT_EQ(calls[1].second.cxLeftWidth, -1);
    EXPECT_EQ(calls[1].second.cyTopHeight, -1);
    EXPECT_EQ(calls[1].second.cyBottomHeight, -1);
}

TEST_F(ElementDrawingTest, GlassBandIsTheCaptionElementUntilTheHolderGoes) {
    // Outlives the holder, so the last check can see that the holder's destructor cleared the
    // caption element.
    FakeControlHost controlHost;
    {
        ImageHolder holder(&controlHost);
        holder.CreateGlassElement(&host_, {0, 0, 320, 30}, L"TW_EXTENDER_IMAGES");
        GlassExtenderElement* band = holder.GetGlassElement();
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(controlHost.captionElement, band);
        holder.CreateGlassElement(&host_, {0, 0, 320, 30}, L"TW_EXTENDER_IMAGES");
        EXPECT_EQ(holder.GetGlassElement(), band);  // once per holder

        auto red = MakeSolidImage(4, 4, 0xFFFF0000);
        auto blue = MakeSolidImage(4, 4, 0xFF0000FF);
        // Slot 0 is drawn while the caption is active and slot 1 when it is inactive, which the
        // red and blue probes tell apart.
        holder.SetImage(0, red.get());
        holder.SetImage(1, blue.get());
        Repaint();
        EXPECT_EQ(WindowPixel(host_.GetHwnd(), 160, 15), RGB(255, 0, 0));
        auto* caption = dynamic_cast<CaptionElement*>(controlHost.captionElement);
        ASSERT_NE(caption, nullptr);
        caption->SetActive(false);
        Repaint();
        EXPECT_EQ(WindowPixel(host_.GetHwnd(), 160, 15), RGB(0, 0, 255));
        RECT inDialog = caption->GetRectInDialog();
        EXPECT_EQ(inDialog.right - inDialog.left, 320);
        // The slots are emptied while the bitmaps still exist: red and blue were declared after
        // the holder and are therefore destroyed before it at the closing brace.
        holder.SetImage(0, nullptr);
        holder.SetImage(1, nullptr);
    }
    EXPECT_EQ(controlHost.captionElement, nullptr);
}

}  // namespace
