// ListView rows built through the factory on a test dialog: the rows of a
// property whose name has a quote, with their icons from the Binary table,
// the property's selection without anything published, a click that stores
// and runs and a double click that runs again; the icon sizes and views; and
// the themed frame of the list controls with TW_CONTROL_VISUAL_STYLE, probed
// on screen.
#include "stubs/setup/controls/ListViewControl.h"
#include "stubs/setup/controls/CheckListControl.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "tests/platform/core/TestIconFile.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WineCheck.h"
#include "tests/support/WindowTree.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace controls_test;
using control_test::SessionStandIn;
using control_test::WindowValue;

namespace {

// Fills a package with dialog, control, row and binary records, opens it, builds the controls and
// compares the resulting windows with what the records ask for. The load event is published from a
// second thread while the test thread pumps messages, so a window test has to insert its records
// first, then open, build and load. The helpers read rows, images and selection back through list
// view messages, so those checks rest on the window itself. Colours come from the screen, which is
// why the dialog is redrawn and messages are pumped before a pixel is probed.
constexpr COLORREF kIconColour = RGB(200, 40, 160);

// Reads the label column, since iSubItem stays 0. The buffer is cleared for each row, so a row
// without text gives an empty string rather than the text of the row before.
std::vector<std::wstring> RowTexts(HWND list) {
    std::vector<std::wstring> texts;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        wchar_t buffer[256] = {};
        LVITEMW item = {};
        item.pszText = buffer;
        item.cchTextMax = 256;
        // The row travels in wParam for this message; the list ignores iItem in the structure, so
        // leaving that at 0 is correct for all rows.
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        texts.push_back(buffer);
    }
    return texts;
}

// Gives each row's index into the image list. The structure starts at zero, so a -1 in the result
// was written by the list view and means the row has no icon; 0 is the first icon.
std::vector<int> RowImages(HWND list) {
    std::vector<int> images;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        LVITEMW item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        images.push_back(item.iImage);
    }
    return images;
}

// Gives zero-based row numbers in display order, so a result of {1} means that just the second row
// is selected.
std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        // The lParam mask limits the answer to the selected bit, so a row that merely has the
        // focus is not counted.
        if (SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED)
            rows.push_back(row);
    }
    return rows;
}

// Gives a screen point for a mouse click that lands on the row's text rather than on its icon.
POINT LabelPoint(HWND list, int row) {
    RECT rect = {};
    // LVM_GETITEMRECT takes the wanted part from rect.left and then overwrites the whole
    // rectangle, so this has to be set before every send.
    rect.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    POINT point = {rect.left + 8, (rect.top + rect.bottom) / 2};
    ClientToScreen(list, &point);
    return point;
}

// Stays in client coordinates, unlike LabelPoint: a caller that probes the screen has to convert
// the point itself, while one that needs just the height can use the rectangle directly.
RECT IconRect(HWND list, int row) {
    RECT rect = {};
    rect.left = LVIR_ICON;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    return rect;
}

// Takes offsets from the outer corner of the window, borders included, so x = 0 is the leftmost
// frame pixel and not the first client pixel. The colour is what the screen shows there, so a
// window lying on top would change the result.
COLORREF ScreenPixel(HWND window, int x, int y) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return UiDriver::PixelAt(POINT{rect.left + x, rect.top + y});
}

// Adds the ListView row insert and the cross-thread load to the package fixture, which supplies
// package_, dispatcher_ and dialog_.
class ListViewTest : public PackageControlsTest {
protected:
    // The property ties the row to its control, text is what the list shows and value is what a
    // selection stores. A null binary makes a row without an icon.
    bool AddRow(const wchar_t* property, int order, const wchar_t* value, const wchar_t* text, const wchar_t* binary) {
        return package_->Insert(L"ListView", {L"Property", L"Order", L"Value", L"Text", L"Binary_"},
                                {property, order, value, text, binary});
    }
    // The dialog belongs to the test thread, and a message sent to it from another thread is
    // answered when its owner serves messages. Pumping here lets handlers on the publisher thread
    // reach the windows; joining straight away could leave both threads waiting for each other.
    void LoadOnPublisherThread() {
        std::atomic<bool> done{false};
        std::thread publisher([this, &done] {
            dispatcher_.Publish(Event(EventIds::TwDdxLoad, WindowValue(dialog_)));
            done = true;
        });
        const bool finished = control_test::PumpUntil([&done] { return done.load(); });
        // The join comes before the assertion because a failed ASSERT returns at once, and
        // destroying a std::thread that is still joinable ends the process. It also keeps done
        // alive for as long as the lambda uses it.
        publisher.join();
        ASSERT_TRUE(finished);
    }
    std::wstring Property(const wchar_t* name) { return package_->Db()->GetProperty(name); }
    // Counts over everything the session has seen so far, so a test that checks a later step
    // compares with the running total and not with a count for that step.
    static size_t CountSet(const SessionStandIn& session, const wchar_t* property) {
        size_t count = 0;
        for (const auto& seen : session.GetSeen())
            count += seen.id == EventIds::SetProperty && seen.arg1 == property;
        return count;
    }
};

}  // namespace

TEST(ListViewIconSizeTest, TheIconSizeBitsChooseSixteenThirtyTwoOrFortyEight) {
    // Two bits decide: 0x200000 alone still gives 16, 0x400000 alone gives 32, and both together
    // (0x600000) give 48. The rows with 0x3 and 0x10000 added show that other bits leave the size
    // alone.
    const struct {
        int32_t attributes;
        int size;
    } rows[] = {
        {0x0, 16}, {0x3, 16}, {0x200000, 16}, {0x400000, 32}, {0x600000, 48}, {0x610003, 48},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.size, ListViewControl::IconSizeFor(row.attributes)) << std::hex << row.attributes;
}

TEST_F(ListViewTest, APropertyWithAQuoteListsItsRowsWithTheirIconsAndLoadingPublishesNothing) {
    ASSERT_TRUE(InsertDialog(*package_, L"Views", 220, 110, L"View"));
    ASSERT_TRUE(InsertControl(*package_, L"Views", L"View", L"ListView", 10, 10, 180, 90, 0x10003, L"it's", nullptr));
    ASSERT_TRUE(InsertBinary(*package_, L"LvIconRow", MakeIconFile({{16, kIconColour}})));
    // These four bytes are no icon file, so the Binary row exists but loading an icon from it
    // fails. That is a different case from a row that names no Binary entry.
    ASSERT_TRUE(InsertBinary(*package_, L"LvNoIcon", std::vector<uint8_t>{'n', 'o', 'n', 'e'}));
    // Inserted out of order: the rows follow Order.
    ASSERT_TRUE(AddRow(L"it's", 3, L"v3", L"[NOTHING]", nullptr));  // formats to nothing: the value shows
    ASSERT_TRUE(AddRow(L"it's", 1, L"v1", L"With icon", L"LvIconRow"));
    ASSERT_TRUE(AddRow(L"it's", 2, L"v2", L"Broken icon", L"LvNoIcon"));
    // This name is the quoted one without its quote. Its row would turn up in the list if the
    // lookup dropped the quote instead of handling it.
    ASSERT_TRUE(AddRow(L"its", 1, L"other", L"Another property", nullptr));
    // v2 belongs to the row with Order 2, so after sorting it is index 1, the selection expected
    // after loading.
    ASSERT_TRUE(package_->SetProperty(L"it's", L"v2"));
    OpenPackage(L"Views");
    // Created before the load so that a property event published while loading would be recorded;
    // the later check for zero events depends on this.
    SessionStandIn session(&dispatcher_, package_->Db());
    auto* control = static_cast<ListViewControl*>(Build(L"View"));
    ASSERT_NE(nullptr, control);
    HWND list = control->GetWindow();
    LoadOnPublisherThread();

    const WindowInfo info = WindowTree::Describe(list);
    EXPECT_EQ(L"SysListView32", info.className);
    EXPECT_EQ(L"ListView", info.text);
    // The scroll bar bits are masked on both sides because a list view switches them itself to
    // suit its content and size.
    EXPECT_EQ((ListViewControl::kStyle | WS_VISIBLE) & ~(WS_VSCROLL | WS_HSCROLL),
              info.style & ~(WS_VSCROLL | WS_HSCROLL))
        << std::hex << info.style;
    EXPECT_EQ((std::vector<std::wstring>{L"With icon", L"Broken icon", L"v3"}), RowTexts(list));
    // The icon that does not load leaves its row without one.
    EXPECT_EQ((std::vector<int>{0, -1, -1}), RowImages(list));
    HIMAGELIST icons = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(nullptr, icons);
    // One image for three rows: the entry that failed to load added no blank picture, so the
    // indexes of the good icons are not shifted.
    EXPECT_EQ(1, ImageList_GetImageCount(icons));
    EXPECT_EQ(std::vector<int>{1}, SelectedRows(list));
    EXPECT_EQ(0u, session.GetSeen().size());
    EXPECT_EQ(0u, EventPublisher::GetRunningThreadCount());
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(200);
    const RECT icon = IconRect(list, 0);
    // The icon is a single colour, so the middle of its rectangle is a dependable place to probe,
    // well away from edges and label.
    POINT centre = {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    ClientToScreen(list, &centre);
    EXPECT_EQ(kIconColour, UiDriver::PixelAt(centre));
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, PackageControlsTest::ShotPath(L"listview-quoted")));

    // Selecting another row publishes the quoted name as it is.
    control->SelectItem(1, false);
    control->SelectItem(0, true);
    // Publishing runs on its own threads, so they have to finish before the recorded events and
    // the stored property are read.
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    const auto seen = session.GetSeen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(L"it's", seen[0].arg1);
    // The first event carries v1, so the earlier call with false, made on the row that was already
    // selected, put no event ahead of it.
    EXPECT_EQ(L"v1", seen[0].arg2);
    if (RunningUnderWine()) {
        // Wine difference: MsiSetPropertyW pastes the name into its own
        // query, so a property whose name has a quote keeps its value
        // (measured).
        EXPECT_EQ(L"v2", Property(L"it's"));
    } else {
        EXPECT_EQ(L"v1", Property(L"it's"));
    }
}

TEST_F(ListViewTest, AClickStoresAndRunsAndADoubleClickRunsAgain) {
    ASSERT_TRUE(package_->Execute(
        L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
        L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY "
        L"`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
    ASSERT_TRUE(InsertDialog(*package_, L"Clicks", 220, 110, L"View"));
    ASSERT_TRUE(
        InsertControl(*package_, L"Clicks", L"View", L"ListView", 10, 10, 180, 90, 0x10003, L"LVPICK", nullptr));
    ASSERT_TRUE(AddRow(L"LVPICK", 1, L"p1", L"First", nullptr));
    ASSERT_TRUE(AddRow(L"LVPICK", 2, L"p2", L"Second", nullptr));
    // An event name in square brackets sets that property, here RAN to "ran", and the condition 1
    // is true. The number of RAN events therefore tells how often the control's event rows were
    // run.
    ASSERT_TRUE(package_->Insert(L"ControlEvent",
                                 {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                 {L"Clicks", L"View", L"[RAN]", L"ran", L"1", 1}));
    // Starts on the second row so that the click on the first is a real change and has a new value
    // to store.
    ASSERT_TRUE(package_->SetProperty(L"LVPICK", L"p2"));
    OpenPackage(L"Clicks");
    SessionStandIn session(&dispatcher_, package_->Db());
    NativeControl* control = Build(L"View");
    ASSERT_NE(nullptr, control);
    HWND list = control->GetWindow();
    LoadOnPublisherThread();
    ASSERT_EQ(std::vector<int>{1}, SelectedRows(list));

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::ClickAt(LabelPoint(list, 0)));
    // The click is handled through messages and publisher threads, so the test pumps until the
    // first run shows up. Later checks build on that count, hence the assertion.
    ASSERT_TRUE(control_test::PumpUntil([&session] { return CountSet(session, L"RAN") == 1; }));
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    EXPECT_EQ(L"p1", Property(L"LVPICK"));
    EXPECT_EQ(std::vector<int>{0}, SelectedRows(list));
    EXPECT_EQ(1u, CountSet(session, L"LVPICK"));
    // The condition is false on purpose, so this pumps for the full 600 ms. That is longer than
    // the default double click time of 500 ms, so the next click starts a new sequence.
    control_test::PumpUntil([] { return false; }, 600);  // no double click with the next one

    // A double click on the selected row runs the rows again, nothing stored.
    const POINT row0 = LabelPoint(list, 0);
    ASSERT_TRUE(UiDriver::ClickAt(row0));
    ASSERT_TRUE(UiDriver::ClickAt(row0));
    ASSERT_TRUE(control_test::PumpUntil([&session] { return CountSet(session, L"RAN") == 2; }));
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    // Still 1 from the single click: the value was the stored one already, so the double click
    // raised the RAN count to 2 without setting LVPICK again.
    EXPECT_EQ(1u, CountSet(session, L"LVPICK"));
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, PackageControlsTest::ShotPath(L"listview-clicked")));
}

TEST_F(ListViewTest, LargeIconsShowAListAndSmallOnesAReport) {
    ASSERT_TRUE(InsertDialog(*package_, L"Sizes", 420, 100, L"Small"));
    // The low bits are the same in all four rows and just the size bits differ, so a difference in
    // view or size comes from those bits.
    const struct {
        const wchar_t* name;
        int attributes;
        DWORD view;
        int size;
    } rows[] = {
        {L"Small", 0x10003, LVS_REPORT, 16},
        {L"Sixteen", 0x210003, LVS_REPORT, 16},
        {L"Medium", 0x410003, LVS_LIST, 32},
        {L"Large", 0x610003, LVS_LIST, 48},
    };
    int x = 10;
    for (const auto& row : rows) {
        ASSERT_TRUE(InsertControl(*package_, L"Sizes", row.name, L"ListView", x, 10, 95, 80, row.attributes, L"SIZES",
                                  nullptr));
        // The controls are 95 wide and placed 100 apart, at 10, 110, 210 and 310. The last ends at
        // 405, inside the dialog's width of 420, so none overlaps another in the saved picture.
        x += 100;
    }
    // One file holds all three sizes, so each control can find a picture of exactly its own size.
    ASSERT_TRUE(InsertBinary(*package_, L"LvSizes",
                             MakeIconFile({{16, kIconColour}, {32, kIconColour}, {48, kIconColour}})));
    ASSERT_TRUE(AddRow(L"SIZES", 1, L"one", L"One", L"LvSizes"));
    ASSERT_TRUE(AddRow(L"SIZES", 2, L"two", L"Two", nullptr));
    OpenPackage(L"Sizes");
    std::vector<ListViewControl*> views;
    for (const auto& row : rows) {
        views.push_back(static_cast<ListViewControl*>(Build(row.name)));
        ASSERT_NE(nullptr, views.back());
    }
    LoadOnPublisherThread();
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(200);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, PackageControlsTest::ShotPath(L"listview-sizes")));
    for (size_t i = 0; i < views.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
        HWND list = views[i]->GetWindow();
        EXPECT_EQ(row.size, views[i]->GetIconSize());
        EXPECT_EQ(row.view, static_cast<DWORD>(GetWindowLongW(list, GWL_STYLE)) & LVS_TYPEMASK);
        // Report and list view both draw from the small image list, so even the 32 and 48 pixel
        // icons are looked up under LVSIL_SMALL.
        HIMAGELIST icons = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
        ASSERT_NE(nullptr, icons);
        int width = 0;
        int height = 0;
        ImageList_GetIconSize(icons, &width, &height);
        EXPECT_EQ(row.size, width);
        EXPECT_EQ(row.size, height);
        EXPECT_EQ((std::vector<int>{0, -1}), RowImages(list));
        const RECT icon = IconRect(list, 0);
        // The icon area has to be at least as high as the picture, otherwise the larger icons
        // would be cut off by their row.
        EXPECT_GE(icon.bottom - icon.top, row.size);
    }

    // Each load makes the icons again; the rows keep theirs.
    std::vector<HIMAGELIST> before;
    // These handles are kept for comparison and not used again, since the lists behind them may be
    // gone after the next load.
    for (ListViewControl* view : views) {
        before.push_back(
            reinterpret_cast<HIMAGELIST>(SendMessageW(view->GetWindow(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)));
    }
    LoadOnPublisherThread();
    for (size_t i = 0; i < views.size(); ++i) {
        HWND list = views[i]->GetWindow();
        HIMAGELIST icons = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
        // A different handle shows that the load put a new image list in place. The count of 1
        // below shows that the icon was not appended to the old one.
        EXPECT_NE(before[i], icons);
        EXPECT_EQ(1, ImageList_GetImageCount(icons));
        EXPECT_EQ((std::vector<int>{0, -1}), RowImages(list));
    }
}

TEST_F(ListViewTest, TheVisualStyleDrawsARedFrameAndNoBorderRemovesTheBorder) {
    // Fill and disabled fill white, border and disabled border red.
    ASSERT_TRUE(package_->SetProperty(L"TW_CONTROL_VISUAL_STYLE", L"16777215;16777215;255;255"));
    ASSERT_TRUE(InsertDialog(*package_, L"Framed", 330, 90, L"View"));
    ASSERT_TRUE(InsertControl(*package_, L"Framed", L"View", L"ListView", 10, 10, 95, 70, 0x10003, L"FR", nullptr));
    ASSERT_TRUE(InsertControl(*package_, L"Framed", L"Checks", L"CheckList", 115, 10, 95, 70, 0x10003, L"FC", nullptr));
    ASSERT_TRUE(InsertControl(*package_, L"Framed", L"Bare", L"ListView", 220, 10, 95, 70, 0x10003, L"FR", nullptr));
    // The extra attribute 0x2 is given to Bare alone. Bare shares property FR with View and has
    // the same size, so the two differ in this attribute and their position.
    ASSERT_TRUE(package_->Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                 {L"Framed", L"Bare", L"ListView", nullptr, 0x2, nullptr}));
    ASSERT_TRUE(AddRow(L"FR", 1, L"r", L"Framed row", nullptr));
    ASSERT_TRUE(package_->Insert(L"ListBox", {L"Property", L"Order", L"Value", L"Text"}, {L"FC", 1, L"c", L"Checked"}));
    ASSERT_TRUE(package_->SetProperty(L"FC", L"c"));
    OpenPackage(L"Framed");
    std::vector<NativeControl*> lists;
    for (const wchar_t* name : {L"View", L"Checks", L"Bare"}) {
        lists.push_back(Build(name));
        ASSERT_NE(nullptr, lists.back());
    }
    LoadOnPublisherThread();
    // RDW_FRAME is needed because the frame lies outside the client area, which an ordinary
    // invalidation does not repaint.
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(200);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, PackageControlsTest::ShotPath(L"listview-visual-style")));

    constexpr COLORREF kRed = RGB(255, 0, 0);
    constexpr COLORREF kWhite = RGB(255, 255, 255);
    // Runs parallel to the names built above, so both lists must keep the same order. The last
    // entry expects no WS_BORDER yet gets the same pixel checks: the red frame comes from the
    // visual style and not from the window style.
    const struct {
        const char* what;
        bool border;
    } rows[] = {{"list view", true}, {"check list", true}, {"list view without border", false}};
    for (size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        HWND list = lists[i]->GetWindow();
        RECT rect = {};
        GetWindowRect(list, &rect);
        const int w = rect.right - rect.left;
        const int h = rect.bottom - rect.top;
        EXPECT_EQ(rows[i].border, (GetWindowLongW(list, GWL_STYLE) & WS_BORDER) != 0);
        // A frame exactly 1 pixel wide on every side, the fill inside it.
        for (const POINT& edge : {POINT{0, h / 2}, POINT{w - 1, h / 2}, POINT{w / 2, 0}, POINT{w / 2, h - 1}})
            EXPECT_EQ(kRed, ScreenPixel(list, edge.x, edge.y)) << edge.x << "," << edge.y;
        // One pixel in from the left and bottom edges. White here, next to red at 0 and h - 1,
        // proves the frame is one pixel and not two; the lower corners are also clear of the row
        // text at the top.
        EXPECT_EQ(kWhite, ScreenPixel(list, 1, h - 2));
        EXPECT_EQ(kWhite, ScreenPixel(list, w - 2, h - 2));
    }
}
