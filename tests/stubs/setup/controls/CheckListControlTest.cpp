// CheckList rows built through the factory on a test dialog: loading checks
// the property's values and publishes nothing, a click on a check box stores
// the checked values and runs the rows while no row ever shows as selected,
// and check boxes drawn from a picture strip of the package (list and tree
// instances of the image source).
#include "stubs/setup/controls/CheckListControl.h"
#include "stubs/setup/controls/CheckBoxImageSource.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace controls_test;
using control_test::SessionStandIn;
using control_test::WindowValue;

namespace {

// Solid colours for the squares of the strips built in the tests, kept exact so that a pixel read
// from the screen can be compared for equality.
constexpr COLORREF kRed = RGB(220, 30, 30);
constexpr COLORREF kGreen = RGB(30, 180, 60);
constexpr COLORREF kBlue = RGB(40, 60, 220);

// Asks for the first column, since the zeroed LVITEMW leaves iSubItem at 0. The result is in row
// order, and an empty list gives an empty vector.
std::vector<std::wstring> RowTexts(HWND list) {
    std::vector<std::wstring> texts;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        wchar_t buffer[256] = {};
        LVITEMW item = {};
        item.pszText = buffer;
        // The count includes the terminating null, so a text longer than 255 characters would come
        // back cut.
        item.cchTextMax = 256;
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        texts.push_back(buffer);
    }
    return texts;
}

// Returns zero-based rows in ascending order, which lets the tests compare against a literal
// vector.
std::vector<int> RowsWithState(HWND list, UINT mask, UINT state) {
    std::vector<int> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        // The masked bits must equal the state, not merely be nonzero: the state image index is a
        // number in a bit field. An unchecked row holds index 1 (0x1000) and a checked one index 2
        // (0x2000), so a nonzero test would take both.
        if ((static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, row, mask)) & mask) == state)
            rows.push_back(row);
    }
    return rows;
}

// State images count from 1: 1 is the cleared box and 2 the checked one.
std::vector<int> CheckedRows(HWND list) { return RowsWithState(list, LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2)); }
std::vector<int> SelectedRows(HWND list) { return RowsWithState(list, LVIS_SELECTED, LVIS_SELECTED); }

// The screen point at the middle of the row's check box, found by hit
// testing along the row; {-1, -1} when the row has none.
POINT CheckBoxCentre(HWND list, int row) {
    RECT bounds = {};
    // LVM_GETITEMRECT reads the wanted part from the left member and then overwrites the whole
    // rectangle with client coordinates, so this has to be set before the call.
    bounds.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
    const int y = (bounds.top + bounds.bottom) / 2;
    int first = -1;
    int last = -1;
    // Only the first 40 pixels of the row are probed, so a box further right would not be found.
    // The probe is in client coordinates, as the hit test expects.
    for (int x = bounds.left; x < bounds.left + 40; ++x) {
        LVHITTESTINFO hit = {};
        hit.pt = POINT{x, y};
        SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        // The row test is needed as well as the flag: LVHT_ONITEMSTATEICON shares its value with
        // LVHT_ABOVE, which is reported for points outside the client area that hit no row.
        if (hit.iItem == row && (hit.flags & LVHT_ONITEMSTATEICON)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    // Leaves before the conversion to screen coordinates, so that the marker stays {-1, -1}
    // wherever the dialog stands.
    if (first < 0)
        return POINT{-1, -1};
    // The middle of the hit range: hits from x = 4 to x = 19 would give 11.
    POINT point = {(first + last) / 2, y};
    ClientToScreen(list, &point);
    return point;
}

// A screen point 8 pixels into the row's label and halfway down it, which keeps a click off the
// check box to the left.
POINT LabelPoint(HWND list, int row) {
    RECT rect = {};
    rect.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    POINT point = {rect.left + 8, (rect.top + rect.bottom) / 2};
    ClientToScreen(list, &point);
    return point;
}

class CheckListTest : public PackageControlsTest {
protected:
    // Has to run before any row is inserted into ControlEvent. A failed ASSERT in a helper like
    // this one leaves only the helper; the test body goes on.
    void AddControlEventTable() {
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
            L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY "
            L"`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
    }
    // A check list takes its rows from the ListBox table, tied to the control by the property's
    // name.
    bool AddItem(const wchar_t* property, int order, const wchar_t* value, const wchar_t* text) {
        return package_->Insert(L"ListBox", {L"Property", L"Order", L"Value", L"Text"}, {property, order, value, text});
    }
    // TwDdxLoad for the dialog, published on another thread as the
    // publisher does, while this thread serves the list's messages.
    void LoadOnPublisherThread() {
        // Atomic because the publisher thread writes it while this thread polls it.
        std::atomic<bool> done{false};
        std::thread publisher([this, &done] {
            dispatcher_.Publish(Event(EventIds::TwDdxLoad, WindowValue(dialog_)));
            done = true;
        });
        // A message sent from another thread is handled only while the window's own thread serves
        // messages. Joining straight away could leave both threads waiting for each other.
        const bool finished = control_test::PumpUntil([&done] { return done.load(); });
        publisher.join();
        // Checked only after the join: an ASSERT returns from the function, and destroying a
        // thread that is still joinable ends the process.
        ASSERT_TRUE(finished);
    }
    std::wstring Property(const wchar_t* name) { return package_->Db()->GetProperty(name); }
    static size_t CountSet(const SessionStandIn& session, const wchar_t* property) {
        size_t count = 0;
        // Each comparison adds 0 or 1. The property's name is in arg1; the value, in arg2, is not
        // looked at.
        for (const auto& seen : session.GetSeen())
            count += seen.id == EventIds::SetProperty && seen.arg1 == property;
        return count;
    }
};

}  // namespace

// The steps build on each other: CHK goes from "a,c" to "a,b,c" by a click, stays there through a
// click on a label and one while busy, and ends as "b,c" from code. A step moved or removed
// changes what the later ones expect.
TEST_F(CheckListTest, LoadingChecksThePropertysValuesAndACheckStoresThemAndRunsTheRows) {
    AddControlEventTable();
    ASSERT_TRUE(InsertDialog(*package_, L"Checks", 220, 110, L"List"));
    ASSERT_TRUE(InsertControl(*package_, L"Checks", L"List", L"CheckList", 10, 10, 180, 90, 0x10003, L"CHK", nullptr));
    ASSERT_TRUE(AddItem(L"CHK", 1, L"a", L"Alpha"));
    ASSERT_TRUE(AddItem(L"CHK", 2, L"b", L"Beta [ProductName]"));
    ASSERT_TRUE(AddItem(L"CHK", 3, L"c", L"[NOTHING]"));  // formats to nothing: the value shows
    // A bracketed event name sets that property, so each run of this row shows up as one
    // SetProperty for RAN, which the test counts.
    ASSERT_TRUE(package_->Insert(L"ControlEvent",
                                 {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                 {L"Checks", L"List", L"[RAN]", L"[CHK]", L"1", 1}));
    // The values are joined by commas: "a,c" should check rows 0 and 2 and leave row 1 clear.
    ASSERT_TRUE(package_->SetProperty(L"CHK", L"a,c"));
    OpenPackage(L"Checks");
    // Listening starts before the load, so the later expectation of no events covers the load too.
    SessionStandIn session(&dispatcher_, package_->Db());
    auto* control = static_cast<CheckListControl*>(Build(L"List"));
    ASSERT_NE(nullptr, control);
    HWND list = control->GetWindow();
    LoadOnPublisherThread();

    const WindowInfo info = WindowTree::Describe(list);
    EXPECT_EQ(L"SysListView32", info.className);
    EXPECT_EQ(L"CheckList", info.text);
    // The list view keeps its scroll bars only while the rows overflow.
    EXPECT_EQ((CheckListControl::kStyle | WS_VISIBLE) & ~(WS_VSCROLL | WS_HSCROLL),
              info.style & ~(WS_VSCROLL | WS_HSCROLL))
        << std::hex << info.style;
    // Only the check box bit is compared; other extended styles may be set.
    EXPECT_EQ(LVS_EX_CHECKBOXES, SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES);
    EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"Beta " + Property(L"ProductName"), L"c"}), RowTexts(list));
    EXPECT_EQ((std::vector<int>{0, 2}), CheckedRows(list));
    EXPECT_TRUE(SelectedRows(list).empty());
    // Loading checks but neither stores nor runs anything.
    EXPECT_EQ(0u, session.GetSeen().size());
    EXPECT_EQ(0u, EventPublisher::GetRunningThreadCount());
    EXPECT_EQ(L"a,c", Property(L"CHK"));
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, PackageControlsTest::ShotPath(L"checklist-loaded")));

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    const POINT box = CheckBoxCentre(list, 1);
    ASSERT_GE(box.x, 0);
    ASSERT_TRUE(UiDriver::ClickAt(box));
    // Waits for at least one run here and expects exactly one after the join below, so that a
    // second run arriving late would still be noticed.
    ASSERT_TRUE(control_test::PumpUntil([&session] { return CountSet(session, L"RAN") >= 1; }));
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    // The values follow the order of the rows, not of the clicks: b was checked last and yet
    // stands between a and c.
    EXPECT_EQ(L"a,b,c", Property(L"CHK"));
    EXPECT_EQ(1u, CountSet(session, L"RAN"));
    EXPECT_EQ(1u, CountSet(session, L"CHK"));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), CheckedRows(list));
    EXPECT_TRUE(SelectedRows(list).empty());
    const auto seen = session.GetSeen();
    ASSERT_FALSE(seen.empty());
    // The property is stored before the rows run, so a row whose argument is [CHK] can see the new
    // value.
    EXPECT_EQ(L"CHK", seen[0].arg1);
    // The store happens on the thread that owns the window, not on a publisher thread.
    EXPECT_EQ(GetCurrentThreadId(), seen[0].thread);

    // A click on a row's text selects nothing.
    control_test::PumpUntil([] { return false; }, 600);  // no double click with the last one
    ASSERT_TRUE(UiDriver::ClickAt(LabelPoint(list, 0)));
    // The condition is never true, so this serves messages for the full time: that nothing happens
    // can only be shown by waiting.
    control_test::PumpUntil([] { return false; }, 400);
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    EXPECT_TRUE(SelectedRows(list).empty());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), CheckedRows(list));
    EXPECT_EQ(L"a,b,c", Property(L"CHK"));

    // While the dialog is busy a check is put back from the property.
    host_.busy = true;
    const size_t before = session.GetSeen().size();
    const POINT first = CheckBoxCentre(list, 0);
    ASSERT_GE(first.x, 0);
    ASSERT_TRUE(UiDriver::ClickAt(first));
    control_test::PumpUntil([] { return false; }, 400);
    // Row 0 was checked, so an accepted click would have left {1, 2}.
    EXPECT_EQ((std::vector<int>{0, 1, 2}), CheckedRows(list));
    EXPECT_EQ(before, session.GetSeen().size());
    host_.busy = false;
    control_test::PumpUntil([] { return false; }, 600);

    // Unchecking from code and storing leaves out the row.
    control->SelectItem(0, false);
    EXPECT_FALSE(control->IsItemSelected(0));
    EXPECT_TRUE(control->IsItemSelected(1));
    control->StoreSelection();
    // The stored value is in arg2. With row 0 cleared, "a,b,c" becomes "b,c".
    EXPECT_EQ(L"b,c", session.GetSeen().back().arg2);
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    EXPECT_EQ((std::vector<int>{1, 2}), CheckedRows(list));
    // Repaints at once, children included, so that the picture shows the final checks.
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(200);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, PackageControlsTest::ShotPath(L"checklist-checked")));
}

// Four lists share the property PICK and its two rows. With PICK set to "on", row 0 is unchecked
// and row 1 checked in each, so one list shows both states of its strip.
TEST_F(CheckListTest, APictureStripNamedByThePropertyDrawsTheCheckBoxes) {
    ASSERT_TRUE(InsertDialog(*package_, L"Strips", 400, 70, L"Three"));
    const wchar_t* const names[] = {L"Three", L"One", L"Junk", L"None"};
    // The lists stand side by side at x = 10, 105, 200 and 295, each 85 wide with a gap of 10, so
    // none covers the pixels of another.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(InsertControl(*package_, L"Strips", names[i], L"CheckList", 10 + 95 * i, 10, 85, 50, 0x10003,
                                  L"PICK", nullptr));
    ASSERT_TRUE(AddItem(L"PICK", 1, L"off", L"Off"));
    ASSERT_TRUE(AddItem(L"PICK", 2, L"on", L"On"));
    ASSERT_TRUE(package_->SetProperty(L"PICK", L"on"));
    // Three 16 x 16 squares side by side: x 0 to 15 red, 16 to 31 green, 32 to 47 blue.
    ASSERT_TRUE(InsertBinary(*package_, L"CheckStrip3", MakeBmp(48, 16, [](int x, int) {
                                 return x < 16 ? kRed : x < 32 ? kGreen : kBlue;
                             })));
    ASSERT_TRUE(InsertBinary(*package_, L"CheckStrip1", MakeSolidBmp(16, 16, kRed)));
    // The binary exists but its bytes are no picture, so here it is the content that fails, not
    // the lookup.
    ASSERT_TRUE(InsertBinary(*package_, L"CheckJunk", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'}));
    OpenPackage(L"Strips");

    // Drives both loops below. The lists are collected in this order, so lists[i] belongs to
    // rows[i].
    const struct {
        const wchar_t* control;
        const wchar_t* picture;  // TW_CHECK_BOX_IMAGES while the control is built
        bool loaded;
        int images;  // the state images; 0: the system's check boxes
        COLORREF unchecked;
        COLORREF checked;  // white: no image drawn
    } rows[] = {
        {L"Three", L"CheckStrip3", true, 3, kRed, kGreen},  // the third square is never shown
        {L"One", L"CheckStrip1", true, 1, kRed, RGB(255, 255, 255)},
        {L"Junk", L"CheckJunk", false, 0, 0, 0},
        {L"None", L"", false, 0, 0, 0},
    };
    std::vector<CheckListControl*> lists;
    for (const auto& row : rows) {
        // All four lists read the same property, so it is set anew just before each one is built.
        // Setting it once for all would give them the same strip.
        ASSERT_TRUE(package_->Db()->SetProperty(L"TW_CHECK_BOX_IMAGES", row.picture));
        lists.push_back(static_cast<CheckListControl*>(Build(row.control)));
        ASSERT_NE(nullptr, lists.back());
    }
    LoadOnPublisherThread();
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(200);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, PackageControlsTest::ShotPath(L"checklist-strips")));

    for (size_t i = 0; i < lists.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.control)));
        CheckListControl* control = lists[i];
        HWND list = control->GetWindow();
        EXPECT_EQ(std::vector<int>{1}, CheckedRows(list));
        HIMAGELIST shown = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_STATE, 0));
        // Loaded once: a second Load answers from what it has.
        EXPECT_EQ(row.loaded, control->GetCheckImages().Load(list, 0));
        // By now the property holds the last row's value, so the answer just checked cannot come
        // from reading it again.
        if (!row.loaded) {
            EXPECT_EQ(nullptr, control->GetCheckImages().GetImageList());
            EXPECT_NE(nullptr, shown);  // the list's own check boxes
            // The colours of the system's check boxes are not fixed, so no pixels are compared for
            // these lists.
            continue;
        }
        // The list view holds the very handle of the source, not a copy. An ASSERT, because the
        // calls below use this handle.
        ASSERT_EQ(control->GetCheckImages().GetImageList(), shown);
        // The strip's width divided by its height: 48 / 16 = 3 and 16 / 16 = 1.
        EXPECT_EQ(row.images, ImageList_GetImageCount(shown));
        int width = 0;
        int height = 0;
        ImageList_GetIconSize(shown, &width, &height);
        EXPECT_EQ(16, width);
        EXPECT_EQ(16, height);
        EXPECT_EQ(row.unchecked, UiDriver::PixelAt(CheckBoxCentre(list, 0)));
        // A checked row asks for the second image. The strip of one square has none, so the white
        // background shows through.
        EXPECT_EQ(row.checked, UiDriver::PixelAt(CheckBoxCentre(list, 1)));
    }
}

TEST_F(CheckListTest, TheTreeInstanceSetsTheTreesStateImagesAndTakesThemBackWhenDestroyed) {
    ASSERT_TRUE(InsertDialog(*package_, L"Tree", 200, 100, L"Nothing"));
    ASSERT_TRUE(InsertControl(*package_, L"Tree", L"Nothing", L"Text", 0, 0, 10, 10, 0x3, nullptr, L"-"));
    ASSERT_TRUE(
        InsertBinary(*package_, L"TreeStrip", MakeBmp(32, 16, [](int x, int) { return x < 16 ? kRed : kGreen; })));
    // The two properties differ on purpose: only the tree's names a binary that exists, so an
    // instance reading the wrong one would be noticed.
    ASSERT_TRUE(package_->SetProperty(L"TW_TREE_CHECK_BOX_IMAGES", L"TreeStrip"));
    ASSERT_TRUE(package_->SetProperty(L"TW_CHECK_BOX_IMAGES", L"NoSuchStrip"));
    OpenPackage(L"Tree");
    HWND tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_CHECKBOXES, 10, 10, 150, 80,
                                dialog_, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, tree);
    {
        // The inner block ends the source's life while the tree still exists, which is what the
        // check after it needs.
        CheckBoxImageSource source(&host_, CheckBoxImageSource::Target::Tree);
        EXPECT_EQ(std::wstring(CheckBoxImageSource::kTreeProperty), source.GetPropertyName());
        ASSERT_TRUE(source.Load(tree, RGB(255, 255, 255)));
        ASSERT_NE(nullptr, source.GetImageList());
        EXPECT_EQ(source.GetImageList(),
                  reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_STATE, 0)));
        // A strip of 32 x 16 gives two squares, unchecked and checked.
        EXPECT_EQ(2, ImageList_GetImageCount(source.GetImageList()));
    }
    // The tree outlives the source, so it must not keep the handle of an image list whose owner is
    // gone.
    EXPECT_EQ(nullptr, reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_STATE, 0)));
    // The list instance reads its own property.
    CheckBoxImageSource listSource(&host_, CheckBoxImageSource::Target::List);
    EXPECT_EQ(nullptr, listSource.LoadImage(listSource.GetPropertyName()));
    // The same instance does load a picture when given the other property, so the null above comes
    // from the property's value and not from the instance.
    EXPECT_NE(nullptr, listSource.LoadImage(CheckBoxImageSource::kTreeProperty));
    DestroyWindow(tree);
}
