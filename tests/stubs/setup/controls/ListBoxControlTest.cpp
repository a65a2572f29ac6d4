// ListBox rows built through the factory on a test dialog: the list view's
// styles and items, loading from the property on a publisher thread (nothing
// stored, nothing run), a click and a double click that store and run the
// rows, the busy dialog, the indirect list, the files-in-use list and
// several values with a separator of the package's choice.
#include "stubs/setup/controls/ListBoxControl.h"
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

// Creates list boxes from rows of a test package, drives them by events, window messages and mouse
// clicks, and compares their rows, selection and stored values. A test inserts its dialog, control
// and item rows first, then opens the package, builds the controls and publishes a load, which
// fills the lists and selects by the property. Clicks take the opposite path, from the list into
// the property and on to the dialog's ControlEvent rows. Where that matters, a SessionStandIn is
// attached before the control is built; its log of events and their threads tells a mere selection
// from a store.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Reads the first column only, since the zeroed item leaves iSubItem at 0. A text of more than 255
// characters would be cut to the buffer.
std::vector<std::wstring> RowTexts(HWND list) {
    std::vector<std::wstring> texts;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        wchar_t buffer[256] = {};
        LVITEMW item = {};
        item.pszText = buffer;
        item.cchTextMax = 256;
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        texts.push_back(buffer);
    }
    return texts;
}

// Asks the rows one by one, so the result is in ascending row order however the selection came
// about, and can be compared directly with a list such as {0, 2}.
std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        if (SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED)
            rows.push_back(row);
    }
    return rows;
}

// Gives screen coordinates for the mouse. Only the height is the centre; across, the point lies 8
// pixels inside the label's left edge.
POINT RowCentre(HWND list, int row) {
    RECT rect = {};
    // On input this field selects the rectangle wanted, here that of the label; the call then
    // overwrites it with the real left edge.
    rect.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    POINT point = {rect.left + 8, (rect.top + rect.bottom) / 2};
    ClientToScreen(list, &point);
    return point;
}

class ListBoxTest : public PackageControlsTest {
protected:
    // Has to run before AddControlEvent. The key spans all columns but Ordering, so one control
    // may have several rows for the same event if their argument or condition differs.
    void AddControlEventTable() {
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
            L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY "
            L"`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
    }
    // The condition is the constant 1, which is true, so the row runs whenever the control's
    // events are run.
    bool AddControlEvent(const wchar_t* dialog, const wchar_t* control, const wchar_t* event, const wchar_t* argument,
                         int ordering) {
        return package_->Insert(L"ControlEvent",
                                {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                {dialog, control, event, argument, L"1", ordering});
    }
    bool AddItem(const wchar_t* property, int order, const wchar_t* value, const wchar_t* text) {
        return package_->Insert(L"ListBox", {L"Property", L"Order", L"Value", L"Text"}, {property, order, value, text});
    }
    // Adds to a row of the Control table, tied to it by the names of dialog and control. The tests
    // use bit 0x4 for several values and 0x2000 for the background; data holds the separator
    // between values.
    bool AddControlEx(const wchar_t* dialog, const wchar_t* control, int attributes, const wchar_t* data) {
        return package_->Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                {dialog, control, L"ListBox", nullptr, attributes, data});
    }
    // TwDdxLoad for the dialog, published on another thread as the
    // publisher does, while this thread serves the list's messages.
    void LoadOnPublisherThread() {
        std::atomic<bool> done{false};
        std::thread publisher([this, &done] {
            dispatcher_.Publish(Event(EventIds::TwDdxLoad, WindowValue(dialog_)));
            done = true;
        });
        // The handler on the other thread needs answers from the list's window, which only this
        // thread can give, so it pumps until the publish has returned instead of going straight to
        // the join.
        const bool finished = control_test::PumpUntil([&done] { return done.load(); });
        // Comes before the assertion so that a timeout does not leave a joinable thread, or one
        // that still writes to done, behind.
        publisher.join();
        ASSERT_TRUE(finished);
    }
    std::wstring Property(const wchar_t* name) { return package_->Db()->GetProperty(name); }
    // In the open session.
    bool SetSessionProperty(const wchar_t* name, const std::wstring& value) {
        // Writes to the database directly and not through the dispatcher, so the session's log
        // gains no SetProperty event and the counts in the tests stay those of the control.
        return package_->Db()->SetProperty(name, value);
    }
    static size_t CountSet(const SessionStandIn& session, const wchar_t* property) {
        size_t count = 0;
        // The comparison adds 1 for a SetProperty event whose first argument, the property's name,
        // matches, and 0 for other events.
        for (const auto& seen : session.GetSeen())
            count += seen.id == EventIds::SetProperty && seen.arg1 == property;
        return count;
    }
};

}  // namespace

TEST_F(ListBoxTest, TheWindowIsAHeaderlessReportListWithTheListBoxStyles) {
    ASSERT_TRUE(InsertDialog(*package_, L"Styles", 340, 130, L"Plain"));
    // The four controls share the property PLAIN and so the same items. Of their attribute bits,
    // 0x1 is visible, 0x2 enabled and 0x10000 sorted; Disabled lacks 0x2.
    ASSERT_TRUE(InsertControl(*package_, L"Styles", L"Plain", L"ListBox", 10, 10, 100, 50, 0x3, L"PLAIN", nullptr));
    ASSERT_TRUE(InsertControl(*package_, L"Styles", L"Sorted", L"ListBox", 120, 10, 100, 50, 0x10003, L"PLAIN", nullptr));
    ASSERT_TRUE(InsertControl(*package_, L"Styles", L"Disabled", L"ListBox", 230, 10, 100, 50, 0x1, L"PLAIN", nullptr));
    ASSERT_TRUE(InsertControl(*package_, L"Styles", L"Many", L"ListBox", 10, 70, 100, 50, 0x3, L"PLAIN", nullptr));
    ASSERT_TRUE(AddControlEx(L"Styles", L"Many", 0x6, nullptr));
    // The table's order Bee, Sea, Ay differs from the alphabetical one, so sorted and unsorted
    // lists can be told apart. The last text also shows that property references in item texts are
    // resolved.
    ASSERT_TRUE(AddItem(L"PLAIN", 1, L"b", L"Bee"));
    ASSERT_TRUE(AddItem(L"PLAIN", 2, L"c", L"Sea"));
    ASSERT_TRUE(AddItem(L"PLAIN", 3, L"a", L"Ay [ProductName]"));
    // Selects Sea in all four lists, at row 2 where the list sorts by text and at row 1 where it
    // keeps the table's order.
    ASSERT_TRUE(package_->SetProperty(L"PLAIN", L"c"));
    OpenPackage(L"Styles");
    // The names must be built in the order of the table below, because controls_[i] is compared
    // with rows[i].
    for (const wchar_t* name : {L"Plain", L"Sorted", L"Disabled", L"Many"})
        ASSERT_NE(nullptr, Build(name));
    LoadOnPublisherThread();

    constexpr DWORD kBase = ListBoxControl::kStyle | WS_VISIBLE;
    // The sorted bit works against its name: without it the list view gets LVS_SORTASCENDING and
    // sorts by text. Bits 0x6 of Many take away the border and the single selection.
    const struct {
        const wchar_t* name;
        DWORD style;
        std::vector<std::wstring> rows;
    } rows[] = {
        {L"Plain", kBase | LVS_SORTASCENDING, {L"Ay TestProduct", L"Bee", L"Sea"}},
        {L"Sorted", kBase, {L"Bee", L"Sea", L"Ay TestProduct"}},  // Sorted keeps the table's Order
        {L"Disabled", kBase | LVS_SORTASCENDING | WS_DISABLED, {L"Ay TestProduct", L"Bee", L"Sea"}},
        {L"Many", (kBase | LVS_SORTASCENDING) & ~(WS_BORDER | LVS_SINGLESEL), {L"Ay TestProduct", L"Bee", L"Sea"}},
    };
    // The expected rows are written with a fixed product name, which is replaced by the session's
    // own before the comparison.
    const std::wstring product = Property(L"ProductName");
    for (size_t i = 0; i < controls_.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(Narrow(row.name));
        HWND list = controls_[i]->GetWindow();
        const WindowInfo info = WindowTree::Describe(list);
        EXPECT_EQ(L"SysListView32", info.className);
        EXPECT_EQ(L"ListBox", info.text);
        // The list view keeps WS_VSCROLL only while its rows overflow.
        EXPECT_EQ(row.style & ~WS_VSCROLL, info.style) << std::hex << info.style;
        EXPECT_EQ(0u, info.exStyle & (WS_EX_CLIENTEDGE | WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR));
        // The explorer theme comes with double buffering (Windows 7 here).
        EXPECT_EQ(LVS_EX_DOUBLEBUFFER, SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_DOUBLEBUFFER);
        std::vector<std::wstring> expected = row.rows;
        for (auto& text : expected) {
            if (text == L"Ay TestProduct")
                text = L"Ay " + product;
        }
        EXPECT_EQ(expected, RowTexts(list));
        // The one column fills the list.
        RECT client = {};
        GetClientRect(list, &client);
        EXPECT_EQ(client.right, SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
        // Must stop on failure, since the next line takes element 0. The row is then identified by
        // its text because its position depends on the sorting.
        ASSERT_EQ(1u, SelectedRows(list).size());
        EXPECT_EQ(L"Sea", RowTexts(list)[SelectedRows(list)[0]]);
    }
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"listbox-styles")));
}

TEST_F(ListBoxTest, LoadingSelectsWithoutRunningAndAClickStoresAndRunsTheRows) {
    AddControlEventTable();
    ASSERT_TRUE(InsertDialog(*package_, L"Pick", 200, 120, L"List"));
    ASSERT_TRUE(InsertControl(*package_, L"Pick", L"List", L"ListBox", 10, 10, 150, 80, 0x10003, L"L", nullptr));
    ASSERT_TRUE(AddItem(L"L", 1, L"x", L"Ex"));
    ASSERT_TRUE(AddItem(L"L", 2, L"y", L"Why"));
    ASSERT_TRUE(AddItem(L"L", 3, L"z", L""));  // no text: the value shows
    // The event sets RAN to the value of L, so a SetProperty for RAN in the log is the sign that
    // the control's rows have run.
    ASSERT_TRUE(AddControlEvent(L"Pick", L"List", L"[RAN]", L"[L]", 1));
    ASSERT_TRUE(package_->SetProperty(L"L", L"y"));
    OpenPackage(L"Pick");
    // Created before the control, so that anything stored during building or loading would be
    // counted too.
    SessionStandIn session(&dispatcher_, package_->Db());
    NativeControl* control = Build(L"List");
    ASSERT_NE(nullptr, control);
    HWND list = control->GetWindow();
    LoadOnPublisherThread();

    EXPECT_EQ((std::vector<std::wstring>{L"Ex", L"Why", L"z"}), RowTexts(list));
    EXPECT_EQ(std::vector<int>{1}, SelectedRows(list));
    // Loading selects but neither stores nor runs anything.
    EXPECT_EQ(0u, session.Count(EventIds::SetProperty));
    EXPECT_EQ(0u, EventPublisher::GetRunningThreadCount());
    EXPECT_EQ(L"y", Property(L"L"));

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::ClickAt(RowCentre(list, 0)));
    ASSERT_TRUE(control_test::PumpUntil([&session] { return CountSet(session, L"RAN") == 1; }));
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    EXPECT_EQ(L"x", Property(L"L"));
    EXPECT_EQ(std::vector<int>{0}, SelectedRows(list));
    const auto seen = session.GetSeen();
    // Exactly two events, in this order: the row's argument [L] is resolved from the property, so
    // the clicked value has to be stored before the row runs.
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(L"L", seen[0].arg1);  // stored on the UI thread first
    EXPECT_EQ(GetCurrentThreadId(), seen[0].thread);
    EXPECT_EQ(L"RAN", seen[1].arg1);  // then the row, on the publisher's thread
    EXPECT_NE(GetCurrentThreadId(), seen[1].thread);
    // The condition is never true, so this simply serves messages for 600 ms, longer than the
    // usual double-click time of 500 ms.
    control_test::PumpUntil([] { return false; }, 600);  // no double click with the next one

    // A double click on the selected row runs the rows once more and stores
    // nothing new.
    const POINT row0 = RowCentre(list, 0);
    ASSERT_TRUE(UiDriver::ClickAt(row0));
    ASSERT_TRUE(UiDriver::ClickAt(row0));
    ASSERT_TRUE(control_test::PumpUntil([&session] { return CountSet(session, L"RAN") == 2; }));
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    // Still the one store from the first click: the row was already selected and L already held x.
    EXPECT_EQ(1u, CountSet(session, L"L"));

    // While the dialog is busy a click is put back from the property.
    control_test::PumpUntil([] { return false; }, 600);
    host_.busy = true;
    const size_t before = session.GetSeen().size();
    ASSERT_TRUE(UiDriver::ClickAt(RowCentre(list, 1)));
    // A fixed wait, since the test expects nothing to happen and so has no condition to wait for.
    // L is still x, which puts the selection back on row 0.
    control_test::PumpUntil([] { return false; }, 400);
    EXPECT_EQ(std::vector<int>{0}, SelectedRows(list));
    EXPECT_EQ(before, session.GetSeen().size());
    EXPECT_EQ(L"x", Property(L"L"));
    host_.busy = false;
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"listbox-picked")));
}

TEST_F(ListBoxTest, TheIndirectListSwitchesWithThePropertysValueOnEachLoad) {
    ASSERT_TRUE(InsertDialog(*package_, L"Indirect", 200, 80, L"Lists"));
    ASSERT_TRUE(InsertControl(*package_, L"Indirect", L"Lists", L"ListBox", 10, 10, 80, 60, 0x10003, L"LISTNAME", nullptr, L"Own"));
    // Another case is another property: this one reads its own rows.
    ASSERT_TRUE(InsertControl(*package_, L"Indirect", L"Own", L"ListBox", 100, 10, 80, 60, 0x10003, L"listname", nullptr, L"Lists"));
    // Names the property that is read indirectly: with LISTNAME set to ListA, the control bound to
    // LISTNAME shows the items filed under ListA.
    ASSERT_TRUE(package_->SetProperty(L"TwIndirectListProperty", L"LISTNAME"));
    ASSERT_TRUE(AddItem(L"ListA", 1, L"a1", L"First of A"));
    ASSERT_TRUE(AddItem(L"ListB", 1, L"b1", L"First of B"));
    ASSERT_TRUE(AddItem(L"ListB", 2, L"b2", L"Second of B"));
    ASSERT_TRUE(AddItem(L"it's", 1, L"q", L"Quoted"));
    // Must not show up in any of the loads below; it would if the control took its own property's
    // name as the list.
    ASSERT_TRUE(AddItem(L"LISTNAME", 1, L"own", L"Own of LISTNAME"));
    ASSERT_TRUE(AddItem(L"listname", 1, L"lower", L"Own of listname"));
    ASSERT_TRUE(package_->SetProperty(L"LISTNAME", L"ListA"));
    OpenPackage(L"Indirect");
    BuildAll(L"");
    HWND lists = controls_[0]->GetWindow();
    HWND own = controls_[1]->GetWindow();

    // The same control is loaded again for each value, so its old rows have to go first: ListB
    // replaces the row of ListA, and an unknown list leaves the control empty.
    const struct {
        const wchar_t* value;
        std::vector<std::wstring> rows;
    } loads[] = {
        {L"ListA", {L"First of A"}},
        {L"ListB", {L"First of B", L"Second of B"}},
        {L"it's", {L"Quoted"}},  // bound, not pasted into the query
        {L"NoSuchList", {}},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(Narrow(load.value));
        ASSERT_TRUE(SetSessionProperty(L"LISTNAME", load.value));
        LoadOnPublisherThread();
        EXPECT_EQ(load.rows, RowTexts(lists));
        EXPECT_EQ(std::vector<std::wstring>{L"Own of listname"}, RowTexts(own));
    }
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"listbox-indirect")));
}

TEST_F(ListBoxTest, AListBoundToFileInUseProcessShowsTheProcesses) {
    ASSERT_TRUE(InsertDialog(*package_, L"FilesInUse", 200, 80, L"Processes"));
    ASSERT_TRUE(InsertControl(*package_, L"FilesInUse", L"Processes", L"ListBox", 10, 10, 180, 60, 0x10003,
                              L"FileInUseProcess", nullptr));
    // A regular item under the same property name, there to prove that this property's rows come
    // from its value and not from the table.
    ASSERT_TRUE(AddItem(L"FileInUseProcess", 1, L"table", L"Not this one"));
    // The value is split at {&^&} and the piece before the first separator is not a row, so "head"
    // is dropped and two rows remain.
    ASSERT_TRUE(package_->SetProperty(L"FileInUseProcess", L"head{&^&}Editor (1234){&^&}Viewer (77)"));
    OpenPackage(L"FilesInUse");
    NativeControl* control = Build(L"Processes");
    ASSERT_NE(nullptr, control);
    LoadOnPublisherThread();
    EXPECT_EQ((std::vector<std::wstring>{L"Editor (1234)", L"Viewer (77)"}), RowTexts(control->GetWindow()));
    EXPECT_TRUE(SelectedRows(control->GetWindow()).empty());
}

TEST_F(ListBoxTest, SeveralValuesUseTheSeparatorBothWaysAndStoreReferencesUnformatted) {
    ASSERT_TRUE(InsertDialog(*package_, L"Multi", 200, 100, L"Many"));
    ASSERT_TRUE(InsertControl(*package_, L"Multi", L"Many", L"ListBox", 10, 10, 180, 80, 0x10003, L"MANY", nullptr));
    ASSERT_TRUE(AddControlEx(L"Multi", L"Many", 0x4, L";"));
    ASSERT_TRUE(AddItem(L"MANY", 1, L"a", L"A"));
    ASSERT_TRUE(AddItem(L"MANY", 2, L"b", L"B"));
    // Values may be references. This one resolves to C:\Data\, while UNSET is given no value, so
    // the row after it resolves to an empty text.
    ASSERT_TRUE(AddItem(L"MANY", 3, L"[FOLDER]", L"Folder"));
    ASSERT_TRUE(AddItem(L"MANY", 4, L"[UNSET]", L"Nothing"));
    ASSERT_TRUE(package_->SetProperty(L"FOLDER", L"C:\\Data\\"));
    OpenPackage(L"Multi");
    SessionStandIn session(&dispatcher_, package_->Db());
    auto* control = static_cast<ListBoxControl*>(Build(L"Many"));
    ASSERT_NE(nullptr, control);
    HWND list = control->GetWindow();
    EXPECT_EQ(L";", control->GetValueSeparator());

    // The property is split at the separator and its pieces are compared with the resolved item
    // values. "b;;x" gives b for row 1, an empty piece for row 3, and x, which matches nothing. An
    // empty property counts as one empty piece. The property's own text is not resolved, so a
    // literal [FOLDER] finds no row.
    const struct {
        const wchar_t* value;
        std::vector<int> selected;
    } rows[] = {
        {L"a;C:\\Data\\", {0, 2}},  // the formatted value matches
        {L"b", {1}},
        {L"a,b", {}},             // the comma is no separator here
        {L"b;;x", {1, 3}},        // an empty piece selects the row formatting to nothing
        {L"", {3}},
        {L"[FOLDER]", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.value));
        ASSERT_TRUE(SetSessionProperty(L"MANY", row.value));
        LoadOnPublisherThread();
        EXPECT_EQ(row.selected, SelectedRows(list));
        EXPECT_EQ(0u, session.Count(EventIds::SetProperty));
    }

    // The selection goes back joined by the separator, references as written.
    ASSERT_TRUE(SetSessionProperty(L"MANY", L"a;C:\\Data\\"));
    LoadOnPublisherThread();
    ASSERT_EQ((std::vector<int>{0, 2}), SelectedRows(list));
    // Rows 0 and 2 go back as a;[FOLDER]: the match used the resolved value, but the store writes
    // the item's value as it stands in the table.
    control->StoreSelection();
    ASSERT_EQ(1u, session.Count(EventIds::SetProperty));
    EXPECT_EQ(L"MANY", session.GetSeen().back().arg1);
    EXPECT_EQ(L"a;[FOLDER]", session.GetSeen().back().arg2);
    // Deselecting through SelectItem stores nothing by itself; the count reaches 2 only with the
    // explicit store after the loop, which writes an empty value.
    for (int row = 0; row < 4; ++row)
        control->SelectItem(row, false);
    control->StoreSelection();
    ASSERT_EQ(2u, session.Count(EventIds::SetProperty));
    EXPECT_EQ(L"", session.GetSeen().back().arg2);

    // A row whose parameter is no item of the list (a position, 0) has no
    // value: never selected from the property, never stored.
    for (const LPARAM foreign : {static_cast<LPARAM>(1), static_cast<LPARAM>(0)}) {
        LVITEMW item = {};
        // With this mask only the parameter of row 1 changes, so its text stays while its link to
        // the item b is lost.
        item.mask = LVIF_PARAM;
        item.iItem = 1;
        item.lParam = foreign;
        ASSERT_TRUE(SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // The trailing separator makes a last empty piece, which selects row 3. The piece b no
        // longer finds a row, which leaves 0, 2 and 3.
        ASSERT_TRUE(SetSessionProperty(L"MANY", L"a;b;C:\\Data\\;"));
        control->UpdateFromProperty();
        EXPECT_EQ((std::vector<int>{0, 2, 3}), SelectedRows(list));
        const size_t stored = session.Count(EventIds::SetProperty);
        // Row 1 is selected now but adds nothing to the stored text, not even an empty piece
        // between two separators.
        control->SelectItem(1, true);  // as the user does: stored at once
        ASSERT_EQ(stored + 1, session.Count(EventIds::SetProperty));
        EXPECT_EQ(L"a;[FOLDER];[UNSET]", session.GetSeen().back().arg2);
        // Selecting a row can start a publisher thread, which has to end before the next pass
        // changes the row and counts again.
        EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    }
}

TEST_F(ListBoxTest, WithTheBackgroundBitTheDialogsPictureShowsThroughTheList) {
    constexpr COLORREF kLeft = RGB(200, 120, 40);
    constexpr COLORREF kRight = RGB(40, 90, 200);
    ASSERT_TRUE(InsertDialog(*package_, L"Backdrop", 200, 100, L"Back"));
    // Twenty pixels wide with the colours meeting in the middle. Stretched over the dialog's 200
    // units the border falls at 100, so the list from 20 to 180 lies on both colours.
    ASSERT_TRUE(InsertBinary(*package_, L"ListBackdrop",
                             MakeBmp(20, 10, [=](int x, int) { return x < 10 ? kLeft : kRight; })));
    ASSERT_TRUE(InsertControl(*package_, L"Backdrop", L"Back", L"Bitmap", 0, 0, 200, 100, 0x1, nullptr, L"ListBackdrop", L"List"));
    ASSERT_TRUE(InsertControl(*package_, L"Backdrop", L"List", L"ListBox", 20, 20, 160, 60, 0x10003, L"PIC", nullptr, L"Back"));
    ASSERT_TRUE(AddControlEx(L"Backdrop", L"List", 0x2000, nullptr));
    ASSERT_TRUE(AddItem(L"PIC", 1, L"one", L"On the picture"));
    OpenPackage(L"Backdrop");
    NativeControl* back = Build(L"Back");
    ASSERT_NE(nullptr, back);
    // The host has to know the picture before the list is built and loaded, so that the list can
    // find what lies behind it.
    host_.AddBackgroundWindow(back);
    NativeControl* control = Build(L"List");
    ASSERT_NE(nullptr, control);
    LoadOnPublisherThread();
    HWND list = control->GetWindow();
    EXPECT_TRUE(control->HasTextStyle());
    // CLR_NONE makes the list view draw its text without a filled background, so the picture also
    // shows between the letters.
    EXPECT_EQ(CLR_NONE, static_cast<COLORREF>(SendMessageW(list, LVM_GETTEXTBKCOLOR, 0, 0)));
    // The reverse of the plain lists, which do have double buffering; here the bit has to be off.
    EXPECT_EQ(0, SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_DOUBLEBUFFER);
    // Wine difference: LVM_GETBKIMAGEW answers FALSE (not implemented), so the
    // picture is checked by its pixels only.

    back->SendToBottom();  // children made later lie below the earlier ones
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(200);
    // Below the row, each side shows the part of the picture it lies on.
    RECT rect = {};
    GetWindowRect(list, &rect);
    // The single row sits at the top, so 8 pixels above the bottom edge there is only background.
    // The two samples lie 20 pixels inside the left and right edges, one on each colour.
    const int y = rect.bottom - 8;
    EXPECT_EQ(kLeft, UiDriver::PixelAt(POINT{rect.left + 20, y}));
    EXPECT_EQ(kRight, UiDriver::PixelAt(POINT{rect.right - 20, y}));
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"listbox-background")));
}
