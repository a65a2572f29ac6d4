// The InstancesList built through the factory on a test dialog over the
// process's instance manager: the rows of each mode in Order, the columns
// from the text, the first row chosen at load, and a click beside the rows
// emptying TW_INSTANCE_SELECTED while the manager keeps its choice.
#include "stubs/setup/bootstrapper/MultipleInstances.h"
#include "stubs/setup/controls/InstancesListControl.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace controls_test;
using control_test::SessionStandIn;
using control_test::WindowValue;

namespace {

// Drives a real list view with window messages and mouse input, then reads back its rows, its
// selection, the session property and the manager's two choice pointers. A fixture test starts
// with entries put into the instance manager, calls Build to write the dialog tables and create
// the control, then LoadOnPublisherThread to fill the list; before that load there are columns but
// no rows to check. The manager is shared by the whole process, so the fixture empties it both
// before and after a test. The last test needs no window and feeds tables of input to the two
// static column functions.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The key is the id with K in front, so I1 gets KI1. With the last three arguments left out, name
// and location stay empty and the version is parsed from an empty text.
InstanceInfo Entry(const wchar_t* id, int order, bool installed, const wchar_t* name = L"",
                   const wchar_t* version = L"", const wchar_t* location = L"") {
    InstanceInfo entry;
    entry.instanceId = id;
    entry.instKey = std::wstring(L"K") + id;
    entry.order = order;
    entry.installed = installed;
    entry.displayName = name;
    entry.installedVersion.Parse(version);
    entry.installLocation = location;
    return entry;
}

class InstancesListTest : public PackageControlsTest {
protected:
    void SetUp() override {
        PackageControlsTest::SetUp();
        // The manager outlives a single test, so entries left in it would show up as extra rows
        // here.
        ResetManager();
        MultipleInstances& manager = MultipleInstances::Instance();
        // The orders 2, 1, 3, 0 differ from the insertion order on purpose: the free instances
        // must come out as I2, I1 and the installed ones as I4, I3, which a list that merely
        // copied the manager's order would fail.
        manager.instances.push_back(Entry(L"I1", 2, false));
        manager.instances.push_back(Entry(L"I2", 1, false));
        manager.instances.push_back(Entry(L"I3", 3, true, L"Product Three", L"2.1.5", L"C:\\Three"));
        manager.instances.push_back(Entry(L"I4", 0, true, L"Product Four", L"1.0", L"C:\\Four"));
    }
    void TearDown() override {
        UiDriver::MoveTo(POINT{1270, 1010});
        // Waits up to 5 seconds for publisher threads started by clicks, so that they end before
        // the base fixture is torn down and properties_ is released.
        EventPublisher::JoinRunningThreads(5000);
        PackageControlsTest::TearDown();
        properties_.reset();
        ResetManager();
    }
    static void ResetManager() {
        MultipleInstances& manager = MultipleInstances::Instance();
        // The choices can point at elements of instances, so they are nulled before the elements
        // go; clearing the elements alone would leave dangling pointers.
        manager.listChoiceInstalled = nullptr;
        manager.listChoiceNew = nullptr;
        manager.instances.clear();
    }
    // Hides the base fixture's Build, which is why that one is called by its qualified name below.
    // A failed ASSERT only returns from this function, so callers must test HasFatalFailure before
    // they use list_ or window_.
    void Build(int exAttributes) {
        ASSERT_TRUE(InsertDialog(*package_, L"Inst", 260, 120, L"List"));
        // The control's text carries the column widths in braces, followed by the titles separated
        // by commas.
        ASSERT_TRUE(InsertControl(*package_, L"Inst", L"List", L"InstancesList", 10, 10, 240, 100, 0x3, nullptr,
                                  L"{50}{100}{200}Name,Version,Location"));
        ASSERT_TRUE(package_->Insert(L"TW_ControlEx",
                                     {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                     {L"Inst", L"List", L"InstancesList", UiValue::MakeNull(), exAttributes, L""}));
        OpenPackage(L"Inst");
        ASSERT_FALSE(HasFatalFailure());
        properties_ = std::make_unique<SessionStandIn>(&dispatcher_, package_->Db());
        // The cast gives null both when nothing was built and when the factory made another class,
        // so one check covers both.
        list_ = dynamic_cast<InstancesListControl*>(PackageControlsTest::Build(L"List"));
        ASSERT_NE(nullptr, list_);
        window_ = list_->GetWindow();
    }
    // The load handler works on a window owned by this thread, and a message sent from another
    // thread waits until the owner serves it. Joining without pumping first could therefore block
    // both threads.
    void LoadOnPublisherThread() {
        std::atomic<bool> done{false};
        std::thread publisher([this, &done] {
            dispatcher_.Publish(Event(EventIds::TwDdxLoad, WindowValue(dialog_)));
            done = true;
        });
        const bool finished = control_test::PumpUntil([&done] { return done.load(); });
        // Joined before the assertion, because returning with a joinable thread would end the
        // process and the lambda still refers to done.
        publisher.join();
        ASSERT_TRUE(finished);
    }
    // "text|text|text" per row.
    std::vector<std::wstring> Rows() {
        std::vector<std::wstring> rows;
        const int count = static_cast<int>(SendMessageW(window_, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            std::wstring line;
            // Three columns are read even when they are empty, so a row with only a first column
            // reads "I2||".
            for (int sub = 0; sub < 3; ++sub) {
                wchar_t buffer[128] = {};
                LVITEMW item = {};
                item.iSubItem = sub;
                item.pszText = buffer;
                item.cchTextMax = 128;
                SendMessageW(window_, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
                line += (sub ? L"|" : L"") + std::wstring(buffer);
            }
            rows.push_back(line);
        }
        return rows;
    }
    int SelectedRow() {
        // Starting at -1 makes the search include row 0; the answer is -1 when no row is selected.
        return static_cast<int>(SendMessageW(window_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    std::wstring Property(const wchar_t* name) { return package_->Db()->GetProperty(name); }
    void Shot(const wchar_t* name) {
        RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(name)));
    }

    std::unique_ptr<SessionStandIn> properties_;
    // Set by Build and not deleted here; window_ is this control's window.
    InstancesListControl* list_ = nullptr;
    HWND window_ = nullptr;
};

}  // namespace

TEST_F(InstancesListTest, NewInstanceModeListsTheFreeInstancesInOrderAndChoosesTheFirst) {
    Build(InstancesListControl::kExAttributeNewInstance);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(L"", control_test::WindowText(window_));
    // The first column asks for 50 and gets 120, the other two keep their numbers. The widths are
    // already there before any load.
    const struct {
        int column;
        int width;
    } columns[] = {{0, 120}, {1, 100}, {2, 200}};
    for (const auto& c : columns)
        EXPECT_EQ(c.width, static_cast<int>(SendMessageW(window_, LVM_GETCOLUMNWIDTH, c.column, 0))) << c.column;

    LoadOnPublisherThread();
    ASSERT_FALSE(HasFatalFailure());
    MultipleInstances& manager = MultipleInstances::Instance();
    EXPECT_EQ((std::vector<std::wstring>{L"I2||", L"I1||"}), Rows());
    EXPECT_EQ(0, SelectedRow());
    // The property is 1 for whichever row is chosen, as the click on the second row shows again
    // below; which instance it is can only be read from listChoiceNew.
    EXPECT_EQ(L"1", Property(L"TW_INSTANCE_SELECTED"));
    ASSERT_NE(nullptr, manager.listChoiceNew);
    EXPECT_EQ(L"I2", manager.listChoiceNew->instanceId);
    EXPECT_EQ(nullptr, manager.listChoiceInstalled);
    // The manager's entries keep their places.
    EXPECT_EQ(L"I1", manager.instances.front().instanceId);
    Shot(L"instances-list-new");

    // A second load shows the same order and chooses again.
    LoadOnPublisherThread();
    EXPECT_EQ((std::vector<std::wstring>{L"I2||", L"I1||"}), Rows());
    EXPECT_EQ(L"1", Property(L"TW_INSTANCE_SELECTED"));

    // A click below the rows clears the selection; the choice stays.
    RECT client = {};
    GetClientRect(window_, &client);
    // Two rows leave the lower part of the list empty, so a point 6 pixels above its bottom edge
    // hits no row.
    POINT below{client.right / 3, client.bottom - 6};
    ClientToScreen(window_, &below);
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::ClickAt(below));
    EXPECT_TRUE(control_test::PumpUntil([&] { return SelectedRow() == -1; }));
    EXPECT_TRUE(control_test::PumpUntil([&] { return Property(L"TW_INSTANCE_SELECTED").empty(); }))
        << Narrow(Property(L"TW_INSTANCE_SELECTED"));
    ASSERT_NE(nullptr, manager.listChoiceNew);
    EXPECT_EQ(L"I2", manager.listChoiceNew->instanceId);

    // Clicking the second row chooses it.
    RECT second = {LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(window_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    POINT onSecond{second.left + 20, (second.top + second.bottom) / 2};
    ClientToScreen(window_, &onSecond);
    ASSERT_TRUE(UiDriver::ClickAt(onSecond));
    EXPECT_TRUE(control_test::PumpUntil([&] { return SelectedRow() == 1; }));
    EXPECT_EQ(L"1", Property(L"TW_INSTANCE_SELECTED"));
    ASSERT_NE(nullptr, manager.listChoiceNew);
    EXPECT_EQ(L"I1", manager.listChoiceNew->instanceId);
}

TEST_F(InstancesListTest, InstalledModeShowsNameVersionAndLocation) {
    Build(0);
    ASSERT_FALSE(HasFatalFailure());
    LoadOnPublisherThread();
    ASSERT_FALSE(HasFatalFailure());
    // Orders 0 and 3 put I4 before I3, and the versions appear as they were given, "1.0" without
    // further parts.
    EXPECT_EQ((std::vector<std::wstring>{L"Product Four|1.0|C:\\Four", L"Product Three|2.1.5|C:\\Three"}), Rows());
    MultipleInstances& manager = MultipleInstances::Instance();
    ASSERT_NE(nullptr, manager.listChoiceInstalled);
    EXPECT_EQ(L"I4", manager.listChoiceInstalled->instanceId);
    EXPECT_EQ(nullptr, manager.listChoiceNew);
    Shot(L"instances-list-installed");
}

// Without rows there is no first one to choose, so the load must leave both the property and the
// manager's pointer alone.
TEST_F(InstancesListTest, NothingToListLeavesThePropertyUnset) {
    MultipleInstances::Instance().instances.resize(2);  // I1 and I2: not installed
    Build(0);
    ASSERT_FALSE(HasFatalFailure());
    LoadOnPublisherThread();
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(L"", Property(L"TW_INSTANCE_SELECTED"));
    EXPECT_EQ(nullptr, MultipleInstances::Instance().listChoiceInstalled);
}

TEST(InstancesListRules, ColumnsComeFromTheTextsNumbersAndTitles) {
    // Only the first column is widened: 50 becomes 120 while 150 stays, and a 30 in second place
    // is kept. A first width of -1 passes through unchanged, and no numbers give no widths.
    const struct {
        std::vector<int32_t> numbers;
        std::vector<int> widths;
    } widthCases[] = {
        {{50, 100, 200}, {120, 100, 200}},
        {{150, 30}, {150, 30}},
        {{-1, -1}, {-1, -1}},
        {{}, {}},
    };
    for (const auto& c : widthCases)
        EXPECT_EQ(c.widths, InstancesListControl::ColumnWidths(c.numbers));

    // The result has exactly as many titles as columns asked for. Missing ones are empty, surplus
    // ones are dropped, and an empty piece keeps its place, so "A,,C,D" for two columns gives "A"
    // and "".
    const struct {
        const wchar_t* text;
        size_t columns;
        std::vector<std::wstring> titles;
    } titleCases[] = {
        {L"Name,Version,Location", 3, {L"Name", L"Version", L"Location"}},
        {L"Name", 3, {L"Name", L"", L""}},
        {L"A,,C,D", 2, {L"A", L""}},
        {L"", 1, {L""}},
    };
    for (const auto& c : titleCases)
        EXPECT_EQ(c.titles, InstancesListControl::ColumnTitles(c.text, c.columns)) << Narrow(c.text);
}
