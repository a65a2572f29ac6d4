// TreeListWindow on a child window of a test dialog under Xvfb: the layout
// of header, tree and horizontal scroll bar, the hit test by column, the
// first column's minimum width, the cell texts and what reaches the owner.
#include "stubs/setup/controls/generic/GetTreeItemText.h"
#include "stubs/setup/controls/generic/TreeListWindow.h"
#include "platform/core/Exception.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

class NotifyLog : public TreeListNotifySink {
public:
    // Each notification is logged and left unhandled, so the tree list goes on with its own
    // processing as if nobody had answered.
    LRESULT OnNotify(WPARAM, NMHDR* header, bool& handled) override {
        codes.push_back(header->code);
        if (header->code == TVN_KEYDOWN)
            keys.push_back(reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey);
        // For this notification idFrom carries the click position packed as in a mouse message,
        // not a control id.
        if (header->code == TreeListWindow::kClickNotification)
            clicks.push_back(static_cast<DWORD>(header->idFrom));
        handled = false;
        return 0;
    }
    std::vector<UINT> codes;
    std::vector<WORD> keys;
    std::vector<DWORD> clicks;
};

class TreeListWindowTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        ASSERT_TRUE(dialog_.Open(40, 40, 460, 260, L"TreeList"));
        // The 250 pixel width is what the scrolling test counts on: two columns of 300 pixels in
        // total overflow it by 50.
        container_ = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 250, 200,
                                     dialog_, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, container_);
        list_.Attach(container_, true);
        ASSERT_NE(nullptr, list_.GetTree());
    }
    // The container goes first, while list_ still exists to receive the messages of its
    // destruction. The check covers a SetUp that failed before the container was made.
    void TearDown() override {
        if (IsWindow(container_))
            DestroyWindow(container_);
        dialog_.DestroyWindow();
    }
    void TwoColumns() {
        list_.InsertColumn(0, L"Name", 200);
        list_.InsertColumn(1, L"Action", 100);
    }
    // TVI_LAST keeps siblings in the order of the calls. The cast is needed because the structure
    // is also used for reading, but an insert does not write to the text.
    HTREEITEM Insert(const wchar_t* text, HTREEITEM parent = TVI_ROOT) {
        TVINSERTSTRUCTW insert = {};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<wchar_t*>(text);
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(list_.GetTree(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    // The zero position is ignored because of SWP_NOMOVE; just the width changes, and the height
    // stays 200.
    void Resize(int width) { SetWindowPos(container_, nullptr, 0, 0, width, 200, SWP_NOMOVE | SWP_NOZORDER); }
    // x of a child in container client coordinates.
    int LeftOf(HWND child) const {
        RECT rect = {};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, container_, reinterpret_cast<POINT*>(&rect), 2);
        return rect.left;
    }
    SCROLLINFO ScrollInfo() const {
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        info.fMask = SIF_ALL;
        GetScrollInfo(list_.GetScrollBar(), SB_CTL, &info);
        return info;
    }
    int HeaderWidth(int column) const {
        HDITEMW item = {};
        item.mask = HDI_WIDTH;
        SendMessageW(list_.GetHeader(), HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
        return item.cxy;
    }
    // The header's own way of changing a width: asks the container first.
    void RequestWidth(int column, int width) {
        HDITEMW item = {};
        item.mask = HDI_WIDTH;
        item.cxy = width;
        SendMessageW(list_.GetHeader(), HDM_SETITEMW, column, reinterpret_cast<LPARAM>(&item));
    }

    control_test::TestDialogWindow dialog_;
    HWND container_ = nullptr;
    NotifyLog log_;
    // Keep this below log_: the list holds a pointer to the log, and members are destroyed from
    // the last to the first, so the log outlives it.
    TreeListWindow list_{&log_};
};

// The largest offset is the columns' width less the window's, 300 - 250 = 50. Header and tree are
// both moved left by the offset, which keeps the columns under their titles.
TEST_F(TreeListWindowTest, ScrollingShiftsHeaderAndTreeByTheOverflowAndAWideWindowHidesTheBar) {
    TwoColumns();
    ASSERT_FALSE(list_.HasVerticalScrollBar());
    EXPECT_EQ(300, list_.GetColumnsWidth());
    SCROLLINFO info = ScrollInfo();
    EXPECT_EQ(0, info.nMin);
    EXPECT_EQ(300, info.nMax);
    EXPECT_EQ(250u, info.nPage);
    EXPECT_TRUE(IsWindowVisible(list_.GetScrollBar()));
    EXPECT_GT(list_.GetHeaderHeight(), 0);

    // Each step starts from the offset the last one left. A line is 15 pixels and results are held
    // between 0 and 50: a line to the right of 50 stays at 50, and a page to the left of 50 stops
    // at 0.
    const struct {
        int code;
        int offset;
    } steps[] = {
        {SB_LINERIGHT, 15}, {SB_LINERIGHT, 30}, {SB_LINELEFT, 15}, {SB_RIGHT, 50},
        {SB_LINERIGHT, 50}, {SB_PAGELEFT, 0},   {SB_PAGERIGHT, 50}, {SB_LEFT, 0},
    };
    for (const auto& step : steps) {
        SendMessageW(container_, WM_HSCROLL, MAKEWPARAM(step.code, 0), reinterpret_cast<LPARAM>(list_.GetScrollBar()));
        SCOPED_TRACE("code " + std::to_string(step.code) + " offset " + std::to_string(step.offset));
        EXPECT_EQ(step.offset, list_.GetOffset());
        EXPECT_EQ(-step.offset, LeftOf(list_.GetHeader()));
        EXPECT_EQ(-step.offset, LeftOf(list_.GetTree()));
        EXPECT_EQ(step.offset, ScrollInfo().nPos);
    }

    // The bar is at its right end when the window becomes wider than the columns. The offset has
    // to go back to 0, or the content would stay shifted with no bar to bring it back.
    SendMessageW(container_, WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), reinterpret_cast<LPARAM>(list_.GetScrollBar()));
    Resize(400);
    EXPECT_EQ(0, list_.GetOffset());
    EXPECT_EQ(0, LeftOf(list_.GetHeader()));
    EXPECT_FALSE(IsWindowVisible(list_.GetScrollBar()));
}

// A column's right edge still belongs to it: 200 is in column 0 and 201 in column 1. The whole row
// counts as label up to 300, the end of the last column, and beyond that there is no item even
// though the row is at that height.
TEST_F(TreeListWindowTest, HitTestsFindTheColumnUnderTheLabelRow) {
    TwoColumns();
    Resize(400);
    HTREEITEM item = Insert(L"First");
    ASSERT_NE(nullptr, item);
    RECT row = {};
    TreeView_GetItemRect(list_.GetTree(), item, &row, FALSE);
    // The row's rectangle is relative to the tree, but HitTest takes container coordinates, so the
    // header's height is added.
    const int y = list_.GetHeaderHeight() + (row.top + row.bottom) / 2;

    const struct {
        int x;
        bool found;
        int column;
        UINT flags;
    } cases[] = {
        {200, true, 0, TVHT_ONITEMLABEL},
        {201, true, 1, TVHT_ONITEMLABEL},
        {300, true, 1, TVHT_ONITEMLABEL},
        {301, false, 0, TVHT_NOWHERE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("x " + std::to_string(c.x));
        UINT flags = 0;
        // Starts at -1 so that an expected 0 shows that HitTest wrote the column.
        int column = -1;
        const HTREEITEM hit = list_.HitTest(POINT{c.x, y}, flags, column);
        EXPECT_EQ(c.found ? item : nullptr, hit);
        EXPECT_EQ(c.column, column);
        EXPECT_EQ(c.flags, flags);
    }
    // Below the rows the tree's own answer stands.
    UINT flags = 0;
    int column = -1;
    EXPECT_EQ(nullptr, list_.HitTest(POINT{100, 190}, flags, column));
    EXPECT_TRUE(flags & TVHT_NOWHERE);
    EXPECT_EQ(0, column);
}

TEST_F(TreeListWindowTest, FirstColumnKeepsItsMinimumAndGrowsToTheWidestVisibleLabel) {
    TwoColumns();
    // Every width update refuses the header's next change once.
    RequestWidth(0, 150);
    // The first request is used up by the refusal that inserting the columns left behind. This
    // second one is really judged, and 150 is below the minimum of 200.
    RequestWidth(0, 150);
    EXPECT_EQ(200, HeaderWidth(0));
    // One request is enough here, because a refused change is no width update. Accepting 240 is
    // one, so column 1 needs two requests again.
    RequestWidth(0, 240);
    EXPECT_EQ(240, HeaderWidth(0));
    RequestWidth(1, 60);
    RequestWidth(1, 60);
    EXPECT_EQ(60, HeaderWidth(1));
    EXPECT_EQ((std::vector<int>{240, 60}), list_.GetColumnWidths());

    Resize(400);
    HTREEITEM parent = Insert(L"Parent");
    const std::wstring longLabel(60, L'W');
    Insert(longLabel.c_str(), parent);
    EXPECT_EQ(240, HeaderWidth(0));  // the child is not visible yet
    TreeView_Expand(list_.GetTree(), parent, TVE_EXPAND);
    // Taken after the expansion, so the long child label counts. Its right end becomes both the
    // column's width and its new minimum, which would cut the label if it lagged behind.
    const int widest = list_.MaxLabelRight(nullptr);
    EXPECT_GT(widest, 240);
    EXPECT_EQ(widest, HeaderWidth(0));
    EXPECT_EQ(widest, list_.GetFirstColumnMinimum());
}

// Texts may be set for columns the header does not have, a null text reads back as empty, and so
// does a column that was not set. Column 0 is the tree's own label. Deleting the item must drop
// its stored texts.
TEST_F(TreeListWindowTest, CellTextsAreKeptPerItemAndForgottenWithIt) {
    TwoColumns();
    HTREEITEM item = Insert(L"Item");
    list_.SetItemText(item, 1, L"install");
    list_.SetItemText(item, 5, L"beyond the header");
    list_.SetItemText(item, 2, nullptr);
    EXPECT_EQ(L"install", list_.GetItemText(item, 1));
    EXPECT_EQ(L"beyond the header", list_.GetItemText(item, 5));
    EXPECT_EQ(L"", list_.GetItemText(item, 2));
    EXPECT_EQ(L"", list_.GetItemText(item, 3));
    list_.SetItemText(item, 0, L"Renamed");
    EXPECT_EQ(L"Renamed", list_.GetItemText(item, 0));

    TreeView_DeleteItem(list_.GetTree(), item);
    EXPECT_EQ(L"", list_.GetItemText(item, 1));
    EXPECT_EQ(L"", list_.GetItemText(item, 5));
}

TEST_F(TreeListWindowTest, LongItemTextsAreReadWhole) {
    // 255 and 256 lie on the two sides of what a 256-character buffer can hold with its
    // terminator, and 600 needs more than twice that size.
    for (size_t length : {0u, 255u, 256u, 600u}) {
        const std::wstring text(length, L'x');
        HTREEITEM item = Insert(text.c_str());
        EXPECT_EQ(text, GetTreeItemText(list_.GetTree(), item)) << length;
    }
    EXPECT_EQ(L"", GetTreeItemText(list_.GetTree(), nullptr));
}

TEST_F(TreeListWindowTest, SpaceAndClicksReachTheOwnerAndSpaceChangesNothingInTheTree) {
    TwoColumns();
    HTREEITEM first = Insert(L"First");
    Insert(L"Second");
    TreeView_SelectItem(list_.GetTree(), first);
    SendMessageW(list_.GetTree(), WM_KEYDOWN, VK_SPACE, 0);
    // The comparison is with the whole list, so the key has to reach the owner exactly once.
    EXPECT_EQ(std::vector<WORD>{VK_SPACE}, log_.keys);
    EXPECT_EQ(first, TreeView_GetSelection(list_.GetTree()));

    // Posted: the tree waits in a loop of its own for the button to go up.
    PostMessageW(list_.GetTree(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 5));
    PostMessageW(list_.GetTree(), WM_LBUTTONUP, 0, MAKELPARAM(30, 5));
    ASSERT_TRUE(control_test::PumpUntil([&] { return !log_.clicks.empty(); }));
    // The position is the one posted to the tree, in the tree's own coordinates, with no header
    // height added.
    EXPECT_EQ(static_cast<DWORD>(MAKELPARAM(30, 5)), log_.clicks.front());
}

TEST_F(TreeListWindowTest, TextMarginFollowsTheComctl32Version) {
    HMODULE comctl32 = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(nullptr, comctl32);
    const auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(
        reinterpret_cast<void*>(GetProcAddress(comctl32, "DllGetVersion")));
    ASSERT_NE(nullptr, getVersion);
    DLLVERSIONINFO info = {};
    // DllGetVersion reads the size to know which version of the structure it may fill, so it must
    // be set before the call.
    info.cbSize = sizeof(info);
    ASSERT_EQ(S_OK, getVersion(&info));
    EXPECT_EQ(info.dwMajorVersion > 5 ? 9 : 6, list_.GetTextMargin());
}

// Pixels of colour within rect of the window as drawn.
int CountColour(HWND window, const RECT& rect, COLORREF colour) {
    // An empty rectangle or a failed bitmap gives -1, which passes neither the "more than 20" nor
    // the "exactly 0" check, so a failed measurement cannot look like a result. Pixels must match
    // exactly; the blended edges of smoothed glyphs do not count.
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return -1;
    uint32_t* bits = nullptr;
    HBITMAP bitmap = MakeDibSection(width, height, &bits);
    if (!bitmap)
        return -1;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The wanted part is copied to the bitmap's origin, so the loop below can run over the whole
    // buffer.
    BitBlt(memory, 0, 0, width, height, source, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    const uint32_t wanted = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    int count = 0;
    for (int i = 0; i < width * height; ++i)
        count += (bits[i] & 0xFFFFFF) == wanted ? 1 : 0;
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window, source);
    DeleteObject(bitmap);
    return count;
}

TEST_F(TreeListWindowTest, ADisabledWindowDrawsLabelsAndCellsInTheDisabledTextColour) {
    TwoColumns();
    Resize(400);
    const COLORREF red = RGB(255, 0, 0);
    list_.SetCustomTextColor(red);
    HTREEITEM item = Insert(L"WWWWWW");
    list_.SetItemText(item, 1, L"WWWWWW");
    RECT label = {};
    ASSERT_TRUE(TreeView_GetItemRect(list_.GetTree(), item, &label, TRUE));
    // The second column spans 200 to 300, and its cell has the same height as the label beside it.
    const RECT cell = {200, label.top, 300, label.bottom};
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    ASSERT_NE(red, grey);
    // The second pass with true shows that the custom colour comes back after the window has been
    // disabled.
    for (bool enabled : {true, false, true}) {
        EnableWindow(container_, enabled);
        // The container is what gets disabled, and the state has to be passed on to the tree
        // inside it.
        EXPECT_EQ(enabled, IsWindowEnabled(list_.GetTree()) != FALSE);
        RedrawWindow(container_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpMessagesFor(100);
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        for (const RECT& part : {label, cell}) {
            const int redPixels = CountColour(list_.GetTree(), part, red);
            const int greyPixels = CountColour(list_.GetTree(), part, grey);
            if (enabled) {
                EXPECT_GT(redPixels, 20);
            } else {
                EXPECT_EQ(0, redPixels);
                EXPECT_GT(greyPixels, 20);
            }
        }
        if (!enabled)
            EXPECT_TRUE(SaveWholeWindowPng(dialog_, controls_test::PackageControlsTest::ShotPath(L"treelist-disabled")));
    }
}

TEST_F(TreeListWindowTest, LongCellTextsEndInAnEllipsis) {
    TwoColumns();
    list_.InsertColumn(2, L"Notes", 120);
    // The three columns need 200 + 100 + 120 = 420 pixels, so at 440 none is scrolled out of the
    // picture.
    Resize(440);
    HTREEITEM parent = Insert(L"Runtime");
    HTREEITEM child = Insert(L"Runtime update", parent);
    TreeView_Expand(list_.GetTree(), parent, TVE_EXPAND);
    // Each row pairs a text that fits its column with one that is too long, so the picture shows
    // both cases on both levels of the tree.
    list_.SetItemText(parent, 1, L"Install");
    list_.SetItemText(parent, 2, L"A note far too long for its column");
    list_.SetItemText(child, 1, L"Skip because it is already there");
    list_.SetItemText(child, 2, L"short");
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, controls_test::PackageControlsTest::ShotPath(L"treelist-cells")));
}

}  // namespace
