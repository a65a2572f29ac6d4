// The label painter on a plain check box: its geometry, the dialog's brush
// behind the label, the box side, and the keyboard cues that let the focus
// rectangle show.
#include "stubs/setup/controls/generic/ButtonLabelPainter.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/MergedControlRecord.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include <gtest/gtest.h>

using namespace controls_test;

namespace {

constexpr COLORREF kDialogColour = RGB(40, 160, 90);

void SetKeyDown(int key, bool down) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[key] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// A row of the window's pixels as drawn.
std::vector<COLORREF> Row(HWND window, int y, int left, int right) {
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(window);
    for (int x = left; x < right; ++x)
        pixels.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return pixels;
}

// Every pixel of the window's client area right of the box.
std::vector<COLORREF> LabelPixels(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    std::vector<COLORREF> pixels;
    for (int y = client.top; y < client.bottom; ++y) {
        const std::vector<COLORREF> row = Row(window, y, ButtonLabelPainter::BoxWidth(96), client.right);
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    return pixels;
}

class LabelPainterTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        scaleBefore_ = GetInstallerUnitScale();
        SetInstallerUnitScale(12);
        brush_ = CreateSolidBrush(kDialogColour);
        ASSERT_TRUE(dialog_.Open(80, 80, 320, 160, L"Label painter"));
        SetWindowPos(dialog_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        dialog_.otherBrush = brush_;
        host_.window = dialog_;
    }
    void TearDown() override {
        SetKeyDown(VK_TAB, false);
        SetKeyDown(VK_DOWN, false);
        boxes_.clear();
        dialog_.DestroyWindow();
        DeleteObject(brush_);
        SetInstallerUnitScale(scaleBefore_);
    }
    TestCheckBox* AddBox(int x, int y, int width, int height, const std::wstring& text, bool boxOnRight) {
        records_.push_back(std::make_unique<MergedControlRecord>(
            control_test::RecordValues(L"D", L"Box", L"CheckBox", x, y, width, height, 0x3, L"", text)));
        auto box = std::make_unique<TestCheckBox>(&host_, BS_CHECKBOX | (boxOnRight ? BS_RIGHTBUTTON : 0));
        box->boxOnRight = boxOnRight;
        box->SetRecord(records_.back().get());
        box->Create();
        TestCheckBox* raw = box.get();
        boxes_.push_back(std::move(box));
        RedrawWindow(raw->GetWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return raw;
    }

    ColourDialogWindow dialog_;
    FakeControlHost host_;
    HBRUSH brush_ = nullptr;
    std::vector<std::unique_ptr<MergedControlRecord>> records_;
    std::vector<std::unique_ptr<TestCheckBox>> boxes_;
    int scaleBefore_ = 16;
};

}  // namespace

TEST(ButtonLabelGeometry, BoxWidthFollowsTheResolution) {
    const struct {
        int dpi;
        int width;
    } rows[] = {{96, 13}, {120, 16}, {144, 20}, {192, 26}, {72, 10}};
    for (const auto& row : rows)
        EXPECT_EQ(row.width, ButtonLabelPainter::BoxWidth(row.dpi)) << row.dpi;
}

TEST(ButtonLabelGeometry, TheFocusRectangleGrowsInsideTheLabelAreaOnly) {
    const RECT area = {13, 0, 100, 20};
    const struct {
        RECT text;
        RECT focus;
    } rows[] = {
        {{17, 4, 60, 16}, {16, 3, 61, 17}},     // room on every side
        {{17, 0, 100, 20}, {16, 0, 100, 20}},   // touching top, right and bottom
        {{17, -6, 60, 26}, {16, -6, 61, 20}},   // taller than the area: cut at its bottom
        {{13, 2, 40, 18}, {13, 1, 41, 19}},     // on the area's left edge
    };
    for (const auto& row : rows) {
        const RECT focus = ButtonLabelPainter::FocusRect(row.text, area);
        EXPECT_TRUE(EqualRect(&row.focus, &focus))
            << focus.left << "," << focus.top << "," << focus.right << "," << focus.bottom;
    }
}

TEST_F(LabelPainterTest, TheLabelSitsOnTheDialogsBrushBesideTheBox) {
    TestCheckBox* left = AddBox(10, 10, 200, 24, L"Box on the left", false);
    TestCheckBox* right = AddBox(10, 50, 200, 24, L"Box on the right", true);
    PumpMessagesFor(100);
    const int box = ButtonLabelPainter::BoxWidth(96);
    // The label area's far end and its bottom row hold no glyphs.
    EXPECT_EQ(kDialogColour, WindowPixel(left->GetWindow(), 196, 2));
    EXPECT_EQ(kDialogColour, WindowPixel(left->GetWindow(), box + 1, 22));
    EXPECT_EQ(kDialogColour, WindowPixel(right->GetWindow(), 1, 2));
    EXPECT_EQ(kDialogColour, WindowPixel(right->GetWindow(), 200 - box - 2, 22));
    // The box column is the button's own painting, not the label's brush.
    EXPECT_NE(kDialogColour, WindowPixel(left->GetWindow(), box / 2, 12));
    EXPECT_NE(kDialogColour, WindowPixel(right->GetWindow(), 200 - box / 2, 12));
    // The text is right-aligned against the box on the right: the left part
    // of that label stays plain.
    const std::vector<COLORREF> middle = Row(right->GetWindow(), 12, 0, 40);
    for (COLORREF pixel : middle)
        EXPECT_EQ(kDialogColour, pixel);
    const std::wstring shot = PackageControlsTest::ShotPath(L"check-box-labels");
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, shot));
}

TEST_F(LabelPainterTest, TheFocusRectangleWaitsForTabOrAnArrowKey) {
    TestCheckBox* box = AddBox(10, 10, 200, 24, L"Focused", false);
    SetFocus(box->GetWindow());
    ASSERT_EQ(box->GetWindow(), GetFocus());
    const auto paint = [box] {
        RedrawWindow(box->GetWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    };
    paint();
    EXPECT_FALSE(box->painter.HasSeenTab());
    EXPECT_FALSE(box->painter.HasSeenArrow());
    const std::vector<COLORREF> before = LabelPixels(box->GetWindow());

    SetKeyDown(VK_TAB, true);
    paint();
    SetKeyDown(VK_TAB, false);
    EXPECT_TRUE(box->painter.HasSeenTab());
    EXPECT_FALSE(box->painter.HasSeenArrow());
    // Seen once is enough: later paints keep the rectangle.
    paint();
    const std::vector<COLORREF> after = LabelPixels(box->GetWindow());
    EXPECT_NE(before, after);
    const std::wstring shot = PackageControlsTest::ShotPath(L"check-box-focus");
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, shot));

    SetKeyDown(VK_DOWN, true);
    paint();
    EXPECT_TRUE(box->painter.HasSeenArrow());
}
