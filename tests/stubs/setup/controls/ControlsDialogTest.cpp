// A welcome page of a real package built through the control factory: the
// window kinds, texts, styles, identifiers and places of the static controls
// and push buttons, the banner picture and the transparent text over it,
// and the default button. Saved under ui-shots/controls.
#include "stubs/setup/controls/generic/GenericStaticControl.h"
#include "tests/platform/core/TestIconFile.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include <gtest/gtest.h>

using namespace controls_test;

namespace {

constexpr COLORREF kBannerColour = RGB(0x33, 0x66, 0xCC);

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class ControlsDialogTest : public PackageControlsTest {
protected:
    void AddWelcomePage() {
        ASSERT_TRUE(InsertDialog(*package_, L"Welcome", 372, 282, L"Title"));
        ASSERT_TRUE(package_->SetProperty(L"DefaultUIFont", L"Body"));
        ASSERT_TRUE(package_->Insert(L"TextStyle", {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits"},
                                    {L"Big", L"Tahoma", 14, 0x000080, 1}));
        ASSERT_TRUE(package_->Insert(L"TextStyle", {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits"},
                                    {L"Body", L"Tahoma", 8, 0, 0}));
        ASSERT_TRUE(InsertBinary(*package_, L"Banner", MakeSolidBmp(60, 20, kBannerColour)));
        ASSERT_TRUE(InsertBinary(*package_, L"AppIcon", MakeIconFile({{32, RGB(200, 40, 40)}})));
        struct Row {
            const wchar_t* name;
            const wchar_t* type;
            int x, y, width, height, attributes;
            const wchar_t* text;
            const wchar_t* next;
        } rows[] = {
            {L"Title", L"Text", 20, 10, 300, 20, 0x3, L"{\\Big}Welcome", L"Line"},
            {L"Line", L"Line", 0, 40, 372, 2, 0x1, nullptr, L"Banner"},
            {L"Banner", L"Bitmap", 0, 50, 372, 60, 0x1, L"Banner", L"BannerText"},
            {L"BannerText", L"Text", 20, 70, 200, 20, 0x10003, L"Over the banner", L"Icon"},
            {L"Icon", L"Icon", 20, 120, 24, 24, 0x1, L"AppIcon", L"Size"},
            {L"Size", L"Text", 60, 125, 100, 15, 0x80003, L"2048", L"Back"},
            {L"Back", L"PushButton", 180, 250, 56, 17, 0x1, L"< &Back", L"Next"},
            {L"Next", L"PushButton", 240, 250, 56, 17, 0x3, L"&Next >", L"Cancel"},
            {L"Cancel", L"PushButton", 304, 250, 56, 17, 0x3, L"Cancel", L"Title"},
        };
        for (const Row& row : rows) {
            ASSERT_TRUE(InsertControl(*package_, L"Welcome", row.name, row.type, row.x, row.y, row.width, row.height,
                                      row.attributes, nullptr, row.text, row.next));
        }
    }
};

}  // namespace

TEST_F(ControlsDialogTest, WelcomePageShowsItsStaticControlsAndButtons) {
    AddWelcomePage();
    GenericStaticControl::RestartControlIds();
    OpenPackage(L"Welcome");
    BuildAll(L"Next");
    ASSERT_EQ(9u, controls_.size());

    const struct {
        const wchar_t* name;
        const wchar_t* className;
        const wchar_t* text;
        int id;
        RECT units;
        int wineExtraWidth;  // see the Line row
    } rows[] = {
        {L"Title", L"STATIC", L"Welcome", 100, {20, 10, 320, 30}},
        // Wine difference: the etched line comes out 2 pixels wider than asked
        // (measured; its height is as asked).
        {L"Line", L"STATIC", L"Line", 101, {0, 40, 372, 42}, 2},
        {L"Banner", L"STATIC", L"Banner", 102, {0, 50, 372, 110}},
        {L"BannerText", L"STATIC", L"Over the banner", 103, {20, 70, 220, 90}},
        {L"Icon", L"STATIC", L"Icon", 104, {20, 120, 44, 144}},
        {L"Size", L"STATIC", L"1 MB", 105, {60, 125, 160, 140}},
        {L"Back", L"BUTTON", L"< &Back", 0, {180, 250, 236, 267}},
        {L"Next", L"BUTTON", L"&Next >", 0, {240, 250, 296, 267}},
        {L"Cancel", L"BUTTON", L"Cancel", 0, {304, 250, 360, 267}},
    };
    for (size_t i = 0; i < controls_.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(Narrow(row.name));
        HWND window = controls_[i]->GetWindow();
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(dialog_.GetHwnd(), GetParent(window));
        // Class names compare without case (Wine answers "Static", "Button").
        EXPECT_EQ(0, lstrcmpiW(row.className, ClassOf(window).c_str())) << Narrow(ClassOf(window));
        EXPECT_EQ(row.text, control_test::WindowText(window));
        EXPECT_EQ(row.id, GetDlgCtrlID(window));
        // X, Y, width and height each at 16/12 pixels a unit.
        const int x = row.units.left * 16 / 12;
        const int y = row.units.top * 16 / 12;
        const RECT expected = {x, y, x + (row.units.right - row.units.left) * 16 / 12 + row.wineExtraWidth,
                               y + (row.units.bottom - row.units.top) * 16 / 12};
        const RECT actual = RectInDialog(window);
        EXPECT_TRUE(EqualRect(&expected, &actual))
            << actual.left << "," << actual.top << "," << actual.right << "," << actual.bottom;
    }

    // The Next button is the default; Back is disabled. Both visible.
    EXPECT_EQ(0x56032001, GetWindowLongW(controls_[7]->GetWindow(), GWL_STYLE));
    EXPECT_EQ(0x5E032000, GetWindowLongW(controls_[6]->GetWindow(), GWL_STYLE));
    EXPECT_EQ(0x56032000, GetWindowLongW(controls_[8]->GetWindow(), GWL_STYLE));
    // The statics: WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, visible, and
    // their kind; the Line's attributes (Visible only) leave it disabled.
    EXPECT_EQ(static_cast<LONG>(0x5E000000 | SS_ETCHEDHORZ | SS_SUNKEN), GetWindowLongW(controls_[1]->GetWindow(), GWL_STYLE));
    EXPECT_NE(0, GetWindowLongW(controls_[0]->GetWindow(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    EXPECT_EQ(1u, host_.backgroundWindows.size());
    EXPECT_EQ(controls_[2].get(), host_.backgroundWindows.empty() ? nullptr : host_.backgroundWindows[0]);

    const std::wstring shot = ShotPath(L"welcome");
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, shot));

    // The banner, and the transparent text's box beside its glyphs, show the
    // banner's colour.
    const RECT banner = RectInDialog(controls_[2]->GetWindow());
    EXPECT_EQ(kBannerColour, WindowPixel(dialog_, banner.right - 6, banner.top + 4));
    EXPECT_EQ(kBannerColour, WindowPixel(dialog_, banner.left + 4, banner.bottom - 4));
    const RECT text = RectInDialog(controls_[3]->GetWindow());
    EXPECT_EQ(kBannerColour, WindowPixel(dialog_, text.right - 3, (text.top + text.bottom) / 2));
    // The opaque title keeps the dialog's face colour beside its glyphs.
    const RECT title = RectInDialog(controls_[0]->GetWindow());
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), WindowPixel(dialog_, title.right - 3, (title.top + title.bottom) / 2));
    // The icon is drawn (its red at the centre).
    const RECT icon = RectInDialog(controls_[4]->GetWindow());
    EXPECT_EQ(RGB(200, 40, 40), WindowPixel(dialog_, (icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2));
}
