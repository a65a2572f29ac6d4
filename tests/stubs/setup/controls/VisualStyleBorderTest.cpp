// The themed border: the frame arithmetic and colours as tables, and real
// lists from packages with and without TW_CONTROL_VISUAL_STYLE, probed on
// screen (frame, fill, disabled colours, scroll bar kept).
#include "stubs/setup/controls/generic/VisualStyleBorder.h"
#include "stubs/setup/controls/generic/GenericListViewControl.h"
#include "platform/core/GdiHolders.h"
#include "platform/ui/GdiScopes.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include <gtest/gtest.h>

using namespace controls_test;
using visual_style_border::ArgbToColorRef;
using visual_style_border::ReplaceStandardBorder;

namespace {

// Colours whose channels differ, so that a swap of red and blue shows.
constexpr COLORREF kFill = RGB(0x20, 0x40, 0x80);
constexpr COLORREF kBorder = RGB(0xC0, 0x10, 0x30);
constexpr COLORREF kDisabledFill = RGB(0x90, 0x90, 0x30);
constexpr COLORREF kDisabledBorder = RGB(0x10, 0xA0, 0x10);
constexpr COLORREF kDisabledText = RGB(0xFF, 0x00, 0x00);

// The style properties carry colours as decimal COLORREF values, with red in the low byte: kBorder
// is 0x3010C0 and becomes "3150016".
std::wstring Decimal(COLORREF colour) { return std::to_wstring(static_cast<unsigned long>(colour)); }

// A list over the base with a client edge (a standard border of 2 pixels).
class ClientEdgeList : public GenericListViewControl {
public:
    using GenericListViewControl::GenericListViewControl;
    // The window gets WS_EX_CLIENTEDGE and no WS_BORDER, so its standard frame is 2 pixels a side.
    // Without a column header the rows start at the top of the client area.
    void Create() override {
        CreateListViewWindow(host_->GetWindow(), L"", GetCreateRect(),
                             WS_VISIBLE | WS_VSCROLL | LVS_REPORT | LVS_NOCOLUMNHEADER, WS_EX_CLIENTEDGE);
    }
    // Appends rows and numbers them on from the present count: AddRows(2) gives Row 0 and Row 1,
    // and AddRows(30) after it gives Row 2 to Row 31.
    void AddRows(int count) {
        // The width reads 0 while there is no column, so the column is inserted on the first call
        // only. A report list shows no rows without one.
        if (!SendMessageW(GetHwnd(), LVM_GETCOLUMNWIDTH, 0, 0)) {
            LVCOLUMNW column = {};
            column.mask = LVCF_WIDTH;
            column.cx = 60;
            SendMessageW(GetHwnd(), LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        }
        const int first = static_cast<int>(SendMessageW(GetHwnd(), LVM_GETITEMCOUNT, 0, 0));
        for (int i = first; i < first + count; ++i) {
            const std::wstring text = L"Row " + std::to_wstring(i);
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = i;
            // The structure also serves for reading, hence the non-const pointer; inserting only
            // reads the text. The string lives until SendMessageW returns, and the list keeps its
            // own copy.
            item.pszText = const_cast<wchar_t*>(text.c_str());
            SendMessageW(GetHwnd(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
    }
};

// x and y count from the window's outer corner, not from its client area, so x = 0 is the frame
// itself. The pixel comes from the screen, so the window must be painted and uncovered.
COLORREF ScreenPixel(HWND window, int x, int y) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return UiDriver::PixelAt(POINT{rect.left + x, rect.top + y});
}

// The outer size, frame included; the last column and row are therefore at cx - 1 and cy - 1.
SIZE WindowSize(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Holds two lists on one dialog: one from the factory with a plain border, and one made by hand
// with a client edge, so that both kinds of standard frame meet the same style.
class BorderTest : public PackageControlsTest {
protected:
    void AddLists(bool styled) {
        ASSERT_TRUE(InsertDialog(*package_, L"Border", 260, 120, L"List"));
        ASSERT_TRUE(InsertControl(*package_, L"Border", L"List", L"ListBox", 10, 10, 100, 90, 0x10003, L"ITEM", nullptr));
        ASSERT_TRUE(InsertControl(*package_, L"Border", L"Edge", L"ListBox", 130, 10, 100, 90, 0x3, nullptr, nullptr));
        ASSERT_TRUE(package_->Insert(L"ListBox", {L"Property", L"Order", L"Value", L"Text"}, {L"ITEM", 1, L"one", L"One"}));
        // The properties go into the package before OpenPackage, so the controls find them when
        // they are created. The first value is checked as the fill and the third as the border.
        if (styled) {
            ASSERT_TRUE(package_->SetProperty(L"TW_CONTROL_VISUAL_STYLE",
                                              Decimal(kFill) + L";0;" + Decimal(kBorder) + L";0"));
            // The disabled colours stand in another order than above: fill, border and text follow
            // each other directly.
            ASSERT_TRUE(package_->SetProperty(L"TW_CONTROL_VISUAL_STYLE_EX", Decimal(kDisabledFill) + L";" +
                                                                                 Decimal(kDisabledBorder) + L";" +
                                                                                 Decimal(kDisabledText)));
        }
        OpenPackage(L"Border");
        list_ = Build(L"List");
        ASSERT_NE(nullptr, list_);
        // Published while edge_ does not exist yet, so that list misses the load event; the tests
        // fill it through AddRows.
        dispatcher_.Publish(Event(EventIds::TwDdxLoad, control_test::WindowValue(dialog_)));
        // ClientEdgeList is local to this test and unknown to the factory, so the steps are done
        // by hand: record, window, then Init.
        edge_ = std::make_unique<ClientEdgeList>(&host_, nullptr);
        edge_->SetRecord(reader_->Find(L"Edge"));
        edge_->Create();
        edge_->Init();
        ASSERT_NE(nullptr, edge_->GetWindow());
        // RDW_FRAME is needed for the border, which lies outside the client area. The pumping
        // afterwards lets remaining paint messages run before pixels are read.
        RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpMessagesFor(200);
    }
    // edge_ was built with a pointer to host_, so it goes before the base class takes the fixture
    // down.
    void TearDown() override {
        edge_.reset();
        PackageControlsTest::TearDown();
    }

    // Not owned here, and null until AddLists has built the list; edge_ is owned by the fixture.
    NativeControl* list_ = nullptr;
    std::unique_ptr<ClientEdgeList> edge_;
};

}  // namespace

// The expected values take the smaller of the left and right insets as the standard border, undo
// it on all four sides and apply the new width. With client {2, 2, 81, 48} the insets are 2 and
// 19; the 19 includes the scroll bar, so 2 is undone and 1 applied, giving {1, 1, 82, 49}.
TEST(VisualStyleBorderPartsTest, TheStandardBorderIsReplacedByTheBorderWidth) {
    const struct {
        const char* what;
        RECT client;  // after the window's own calculation, window 0..100 x 0..50
        int width;
        RECT expected;
    } rows[] = {
        {"WS_BORDER, width 1", {1, 1, 99, 49}, 1, {1, 1, 99, 49}},
        {"client edge, width 1", {2, 2, 98, 48}, 1, {1, 1, 99, 49}},
        {"client edge, width 3", {2, 2, 98, 48}, 3, {3, 3, 97, 47}},
        {"scroll bar on the right", {2, 2, 81, 48}, 1, {1, 1, 82, 49}},
        {"scroll bar on the left", {19, 2, 98, 48}, 1, {18, 1, 99, 49}},
        {"no border, width 1", {0, 0, 100, 50}, 1, {1, 1, 99, 49}},
        // A side that grew counts as a huge inset (unsigned): the other side wins.
        {"left edge moved out", {-3, 2, 98, 48}, 1, {-4, 1, 99, 49}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RECT rect = row.client;
        // Changes the rectangle in place, hence the copy. Only the window's left and right edges
        // are passed, so top and bottom move by the amount found horizontally.
        ReplaceStandardBorder(rect, 0, 100, row.width);
        EXPECT_EQ(row.expected.left, rect.left);
        EXPECT_EQ(row.expected.top, rect.top);
        EXPECT_EQ(row.expected.right, rect.right);
        EXPECT_EQ(row.expected.bottom, rect.bottom);
    }
}

// ARGB holds red in bits 16 to 23 and COLORREF in the lowest byte, so 0xFF123456 must become
// 0x00563412.
TEST(VisualStyleBorderPartsTest, ArgbBecomesTheGdiColourAndNoneIsBlack) {
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), ArgbToColorRef(0xFF123456));
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), ArgbToColorRef(0x00123456));  // alpha dropped
    EXPECT_EQ(RGB(0, 0, 0), visual_style_border::PartColor(nullptr, ControlVisualStyle::Border, 0));
    ControlVisualStyle plain;  // no custom colours: the system's
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), visual_style_border::PartColor(&plain, ControlVisualStyle::Fill, 0));
}

TEST_F(BorderTest, CustomColoursDrawAOnePixelFrameAndFillAndTheDisabledOnes) {
    AddLists(true);
    HWND list = list_->GetWindow();
    const SIZE size = WindowSize(list);
    EXPECT_EQ(kBorder, ScreenPixel(list, 0, size.cy / 2));
    // The bottom right corner shows that the frame closes on the far sides too, not just on the
    // left.
    EXPECT_EQ(kBorder, ScreenPixel(list, size.cx - 1, size.cy - 1));
    // Below the one row: the fill.
    EXPECT_EQ(kFill, ScreenPixel(list, 1, size.cy - 2));
    EXPECT_EQ(kFill, ScreenPixel(list, size.cx / 2, size.cy - 10));

    // The client edge of 2 pixels becomes the 1-pixel frame; the scroll bar
    // that many rows bring stays reserved.
    HWND edge = edge_->GetWindow();
    const SIZE edgeSize = WindowSize(edge);
    RECT client = {};
    GetClientRect(edge, &client);
    // A client rectangle starts at 0, so right is its width: one pixel less per side, where the
    // client edge would take 4 in all.
    EXPECT_EQ(edgeSize.cx - 2, client.right);
    EXPECT_EQ(edgeSize.cy - 2, client.bottom);
    edge_->AddRows(2);
    RedrawWindow(edge, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    PumpMessagesFor(100);
    EXPECT_EQ(kBorder, ScreenPixel(edge, 0, edgeSize.cy / 2));
    EXPECT_EQ(kFill, ScreenPixel(edge, 1, edgeSize.cy - 2));
    edge_->AddRows(30);
    // SWP_FRAMECHANGED makes the window calculate its client area again although neither size nor
    // position changes, now with 32 rows and a scroll bar.
    SetWindowPos(edge, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    PumpMessagesFor(100);
    GetClientRect(edge, &client);
    EXPECT_EQ(edgeSize.cx - 2 - GetSystemMetrics(SM_CXVSCROLL), client.right);
    EXPECT_EQ(edgeSize.cy - 2, client.bottom);
    EXPECT_EQ(kBorder, ScreenPixel(edge, 0, edgeSize.cy / 2));
    // The right frame column lies outside the scroll bar and must not be covered by it.
    EXPECT_EQ(kBorder, ScreenPixel(edge, edgeSize.cx - 1, edgeSize.cy / 2));
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"border-styled")));

    list_->Enable(false);
    // There is no RDW_FRAME here, so this call does not ask for the border: its disabled colour
    // has to come from the control's reaction to the state change or its own painting.
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpMessagesFor(150);
    EXPECT_EQ(kDisabledBorder, ScreenPixel(list, 0, size.cy / 2));
    EXPECT_EQ(kDisabledFill, ScreenPixel(list, size.cx / 2, size.cy - 10));
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"border-styled-disabled")));
}

// For the WS_BORDER list the client width is the same as with the style, so only the pixel colours
// tell the two apart. For the client edge list the width does: 4 pixels less instead of 2.
TEST_F(BorderTest, WithoutCustomColoursTheWindowKeepsItsStandardFrame) {
    AddLists(false);
    HWND list = list_->GetWindow();
    const SIZE size = WindowSize(list);
    RECT client = {};
    GetClientRect(list, &client);
    EXPECT_EQ(size.cx - 2, client.right);  // WS_BORDER
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), ScreenPixel(list, size.cx / 2, size.cy - 10));
    EXPECT_NE(kBorder, ScreenPixel(list, 0, size.cy / 2));
    HWND edge = edge_->GetWindow();
    GetClientRect(edge, &client);
    EXPECT_EQ(WindowSize(edge).cx - 4, client.right);  // the client edge stays
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"border-plain")));
}

namespace {

// A colour set with custom colours: fill, border and text per state.
class FixedStyle : public ControlVisualStyle {
public:
    // Rows are the parts (fill, border, text) and columns the states, with disabled last. Both
    // indexes must be 0 to 2, as nothing checks them. The odd greys such as RGB(1, 1, 1) match no
    // expected colour, so a wrong state or part shows.
    bool GetColor(int part, int state, uint32_t& argb) override {
        static const COLORREF colours[3][3] = {
            {kFill, RGB(1, 1, 1), kDisabledFill},
            {kBorder, RGB(2, 2, 2), kDisabledBorder},
            {RGB(3, 3, 3), RGB(4, 4, 4), kDisabledText},
        };
        argb = ColorRefToArgb(colours[part][state]);
        return true;
    }
    // GetColor answers whatever this flag says, so a border that did not ask here first would draw
    // colours in the rows without custom ones.
    bool HasCustomColors() override { return custom; }
    bool custom = true;
};

// What the border asks of its host.
struct DrawHost {
    LRESULT CallOriginalWindowProc(UINT, WPARAM, LPARAM) { return 0; }
    bool HasTextStyle() { return textStyle; }
    // The text colour expected for enabled items, even when textStyle is false: the style's own
    // normal text, RGB(3, 3, 3), is not used.
    COLORREF GetTextColor() { return RGB(0x11, 0x22, 0x33); }
    bool textStyle = false;
};

// Works for list and tree alike because both notification structures name the members used here
// the same: nmcd, clrText and clrTextBk.
template <class Draw>
void CheckCustomDraw() {
    // Put into both text colours and the bitmap before each call, so that a value left alone can
    // be told from one that was set.
    constexpr COLORREF kUntouched = RGB(9, 9, 9);
    // Must equal what DrawHost::GetTextColor returns.
    constexpr COLORREF kStyleText = RGB(0x11, 0x22, 0x33);
    const struct {
        const char* what;
        bool attached;
        bool custom;
        bool textStyle;
        // Matters only with custom colours: the disabled item with just a text style still expects
        // kStyleText.
        bool enabled;
        DWORD stage;
        LRESULT answer;
        COLORREF text;
        COLORREF textBack;
        COLORREF filled;  // the rectangle's colour afterwards
    } rows[] = {
        {"nothing to do", true, false, false, true, CDDS_PREPAINT, CDRF_DODEFAULT, kUntouched, kUntouched, kUntouched},
        {"no style attached", false, true, false, true, CDDS_ITEMPREPAINT, CDRF_DODEFAULT, kUntouched, kUntouched, kUntouched},
        {"styled prepaint fills", true, true, false, true, CDDS_PREPAINT, 0x30, kUntouched, kUntouched, kFill},
        {"styled disabled prepaint", true, true, false, false, CDDS_PREPAINT, 0x30, kUntouched, kUntouched, kDisabledFill},
        {"styled item", true, true, false, true, CDDS_ITEMPREPAINT, 0x30, kStyleText, kFill, kUntouched},
        {"styled disabled subitem", true, true, false, false, CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0x30, kDisabledText, kDisabledFill, kUntouched},
        {"text style only: item", true, false, true, false, CDDS_ITEMPREPAINT, 0x30, kStyleText, kUntouched, kUntouched},
        {"text style only: prepaint", true, false, true, true, CDDS_PREPAINT, 0x30, kUntouched, kUntouched, kUntouched},
        {"other stage", true, true, true, true, CDDS_POSTPAINT, 0x30, kUntouched, kUntouched, kUntouched},
    };
    // Never shown; it only supplies the enabled or disabled state.
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    ClientDC screen(nullptr);
    MemoryDC dc(screen);
    // Made compatible with the screen, since a fresh memory DC holds a monochrome bitmap and would
    // lose the colours. The guard is declared after the bitmap and so is destroyed before it.
    ScopedBitmap bitmap(CreateCompatibleBitmap(screen, 8, 8));
    SelectGuard select(dc, bitmap.Get());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FixedStyle style;
        style.custom = row.custom;
        DrawHost host;
        host.textStyle = row.textStyle;
        VisualStyleBorder<DrawHost, Draw> border(&host);
        if (row.attached)
            border.SetVisualStyle(&style);
        EnableWindow(window, row.enabled ? TRUE : FALSE);
        const RECT all = {0, 0, 8, 8};
        // Wipes the fill of the previous row, which shares this bitmap.
        visual_style_border::FillWithColor(dc, all, kUntouched);
        Draw draw = {};
        draw.nmcd.dwDrawStage = row.stage;
        draw.nmcd.hdc = dc;
        draw.nmcd.rc = all;
        draw.clrText = kUntouched;
        draw.clrTextBk = kUntouched;
        const COLORREF background = GetBkColor(dc);
        EXPECT_EQ(row.answer, border.OnCustomDraw(window, &draw));
        EXPECT_EQ(row.text, draw.clrText);
        EXPECT_EQ(row.textBack, draw.clrTextBk);
        EXPECT_EQ(row.filled, GetPixel(dc, 4, 4));
        EXPECT_EQ(background, GetBkColor(dc));  // put back
    }
    // Reached even when rows fail, because the loop uses only EXPECT checks.
    DestroyWindow(window);
}

}  // namespace

// Each run has its own block, so its trace names the structure type in failures and ends before
// the next run.
TEST(VisualStyleBorderPartsTest, CustomDrawFillsAndColoursListsAndTrees) {
    {
        SCOPED_TRACE("list");
        CheckCustomDraw<NMLVCUSTOMDRAW>();
    }
    {
        SCOPED_TRACE("tree");
        CheckCustomDraw<NMTVCUSTOMDRAW>();
    }
}
