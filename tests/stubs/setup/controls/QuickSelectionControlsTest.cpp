// The QuickSelectionTree and QuickSelectionList built through the factory on
// a test dialog over a real, costed session: check boxes from the features'
// states, check changes requesting states (applied at once, as the
// installer thread does before the publication returns) and the counts and
// properties they publish.
#include "stubs/setup/controls/QuickSelectionListControl.h"
#include "stubs/setup/controls/QuickSelectionTreeControl.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WineCheck.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

using namespace controls_test;
using control_test::SessionStandIn;
using control_test::WindowValue;

namespace {

// Feature-selection controls are tested here against a real MSI package: each test fills the
// tables, costs the package, builds one control and compares what it shows with what it publishes.
// The derived fixtures chain the steps as AddFeatures, AddControl, OpenAndBuild and
// LoadOnPublisherThread, and that order matters because the rows have to exist before costing and
// the subscribers before the control. FeatureSession sits on the same dispatcher as the control,
// writes requested states into the database and logs events, so a test can read check marks,
// requests and properties right after an action. The tests of static rules need no window and walk
// through tables of cases.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The installer's part of TwSetFeatureState (the state set before the
// publication returns) and a log of the events the controls publish.
class FeatureSession : public EventSubscriber {
public:
    // Subscribing in the constructor lets the log catch what a control publishes while it is being
    // built, provided this object is created first, as OpenAndBuild does.
    FeatureSession(EventDispatcher* dispatcher, MsiDbSupport* db) : dispatcher_(dispatcher), db_(db) {
        Subscribe(dispatcher);
    }
    // Uses the stored dispatcher pointer, so the dispatcher must outlive this object.
    ~FeatureSession() override { Unsubscribe(dispatcher_); }

    bool OnEvent(const Event& event) override {
        // The state goes into the database before the lock is taken, so the mutex guards nothing
        // but the log and is not held during the database call.
        if (event.Id == EventIds::TwSetFeatureState)
            db_->SetFeatureState(event.Arg1, event.Param3);
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(event);
        return true;
    }
    std::wstring GetName() const override { return L"FeatureSession"; }

    // Returns copies, so the result stays valid after the lock is released and after Clear. With
    // no matching event the vector is empty, so check for that before calling back() on it.
    std::vector<Event> Of(EventId id) const {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Event> found;
        for (const Event& event : events_) {
            if (event.Id == id)
                found.push_back(event);
        }
        return found;
    }
    // "feature=state" of every request, in order.
    std::vector<std::wstring> Requests() const {
        // Takes no lock of its own because Of does; std::mutex is not recursive, so locking here
        // too would deadlock. The number is the INSTALLSTATE value: "D=2" asks for D to be absent,
        // "D=3" for D to be local.
        std::vector<std::wstring> requests;
        for (const Event& event : Of(EventIds::TwSetFeatureState))
            requests.push_back(event.Arg1 + L"=" + std::to_wstring(event.Param3));
        return requests;
    }
    // Called just before an action, so that the following expectations see the events of that
    // action alone and not those of the load.
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        events_.clear();
    }

protected:
    const EventId* GetEventIds() const override {
        // The array is static because the caller gets a bare pointer to it, and the closing 0
        // marks its end. Add an id here before looking for it with Of.
        static const EventId ids[] = {EventIds::TwSetFeatureState, EventIds::TwAllItemsChecked,
                                      EventIds::SelectionDescription, EventIds::SelectionNoItems, 0};
        return ids;
    }

private:
    // Both pointers are borrowed from the fixture and never deleted here.
    EventDispatcher* dispatcher_;
    MsiDbSupport* db_;
    // Mutable so that the const readers can lock it too; the load is published from a second
    // thread while the log is read on the test's own.
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

// One row for the Feature table. A null parent makes a top-level feature; the other numbers go
// into the columns Display, Level and Attributes unchanged.
struct FeatureRow {
    const wchar_t* name;
    const wchar_t* parent;
    int display;
    int level;
    int attributes;
};

// Common ground of the tree and list fixtures. Its void helpers use ASSERT macros, which leave
// only the helper itself, so a caller has to test HasFatalFailure before it relies on their
// result.
class QuickSelectionTest : public PackageControlsTest {
protected:
    // One component and file per feature, so that costing knows them all.
    void AddFeatures(std::initializer_list<FeatureRow> features) {
        // Empties the three tables first, so that the features passed in are the only ones costing
        // and the control can find.
        ASSERT_TRUE(package_->Execute(L"DELETE FROM `FeatureComponents`"));
        ASSERT_TRUE(package_->Execute(L"DELETE FROM `Component`"));
        ASSERT_TRUE(package_->Execute(L"DELETE FROM `Feature`"));
        // The File table is created here rather than emptied, so call AddFeatures once per
        // package: creating a table that already exists fails.
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `FileName` CHAR(255) "
            L"NOT NULL LOCALIZABLE, `FileSize` LONG NOT NULL, `Version` CHAR(72), `Language` CHAR(20), "
            L"`Attributes` SHORT, `Sequence` SHORT NOT NULL PRIMARY KEY `File`)"));
        // Every feature and component inserted below names INSTALLDIR as its directory, so this
        // row has to be there for costing to resolve them.
        ASSERT_TRUE(package_->Insert(L"Directory", {L"Directory", L"Directory_Parent", L"DefaultDir"},
                                     {L"INSTALLDIR", L"TARGETDIR", L"TwQuick"}));
        // Numbers both the component GUID and the file Sequence of a feature. It advances only in
        // the last insert of the loop, so the first feature gets a GUID ending in 000000000001
        // together with Sequence 1.
        int sequence = 1;
        for (const FeatureRow& f : features) {
            const std::wstring name = f.name;
            // A null parent pointer is turned into a null field, since a wide string cannot be
            // built from it.
            ASSERT_TRUE(package_->Insert(
                L"Feature",
                {L"Feature", L"Feature_Parent", L"Title", L"Description", L"Display", L"Level", L"Directory_",
                 L"Attributes"},
                {f.name, f.parent ? UiValue(f.parent) : UiValue::MakeNull(), L"Title " + name, L"About " + name,
                 f.display, f.level, L"INSTALLDIR", f.attributes}));
            // The pattern yields 38 characters with the braces, so 64 leaves room for the
            // terminator. %012d pads the number to the twelve digits of the last GUID group.
            wchar_t guid[64] = {};
            swprintf(guid, 64, L"{7C2A0D10-0000-4000-8000-%012d}", sequence);
            ASSERT_TRUE(package_->Insert(L"Component",
                                         {L"Component", L"ComponentId", L"Directory_", L"Attributes", L"KeyPath"},
                                         {name + L"Comp", guid, L"INSTALLDIR", 0, name + L"File"}));
            ASSERT_TRUE(package_->Insert(L"FeatureComponents", {L"Feature_", L"Component_"}, {f.name, name + L"Comp"}));
            ASSERT_TRUE(package_->Insert(L"File", {L"File", L"Component_", L"FileName", L"FileSize", L"Sequence"},
                                         {name + L"File", name + L"Comp", name + L".bin", 1024, sequence++}));
        }
    }
    // Dialog and control share the name Quick, which is also what OpenAndBuild opens and builds.
    void AddControl(const wchar_t* type, const wchar_t* property, int exAttributes) {
        ASSERT_TRUE(InsertDialog(*package_, L"Quick", 220, 160, L"Quick"));
        ASSERT_TRUE(InsertControl(*package_, L"Quick", L"Quick", type, 10, 10, 200, 140, 0x3, property, nullptr));
        // A zero adds no TW_ControlEx row at all, so mode 0 in the tests is the control's
        // behaviour without extended attributes.
        if (exAttributes) {
            ASSERT_TRUE(package_->Insert(L"TW_ControlEx",
                                         {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                         {L"Quick", L"Quick", type, UiValue::MakeNull(), exAttributes, L""}));
        }
    }
    // Opens the package, costs it, loads the feature cache and only then builds the control; each
    // step needs the result of the one before.
    void OpenAndBuild() {
        OpenPackage(L"Quick");
        ASSERT_FALSE(HasFatalFailure());
        // The order is the one Windows Installer requires. Feature states are not settled before
        // CostFinalize, so a control built earlier would have no proper states to show.
        for (const wchar_t* action : {L"CostInitialize", L"FileCost", L"CostFinalize"})
            ASSERT_EQ(ERROR_SUCCESS, MsiDoActionW(package_->Session(), action)) << Narrow(action);
        // The cache is static and so shared by the tests of the process; clearing it drops the
        // features of an earlier package before this one is read.
        FeatureTableCache::Clear();
        FeatureTableCache::Load(package_->Db());
        // Both subscribers exist before Build, so nothing the control publishes during its
        // creation is missed.
        session_ = std::make_unique<FeatureSession>(&dispatcher_, package_->Db());
        properties_ = std::make_unique<SessionStandIn>(&dispatcher_, package_->Db());
        control_ = Build(L"Quick");
        ASSERT_NE(nullptr, control_);
    }
    // Publishes the load event from a second thread while this one, which owns the windows, keeps
    // pumping messages. A publisher that sends a message to the control waits for this thread to
    // handle it, so simply joining at this point could block both.
    void LoadOnPublisherThread() {
        std::atomic<bool> done{false};
        std::thread publisher([this, &done] {
            dispatcher_.Publish(Event(EventIds::TwDdxLoad, WindowValue(dialog_)));
            done = true;
        });
        const bool finished = control_test::PumpUntil([&done] { return done.load(); });
        // The join comes before the assertion on purpose: returning with the thread still joinable
        // would end the process, and the lambda refers to the local variable done.
        publisher.join();
        ASSERT_TRUE(finished);
    }
    // Running event threads are waited for, up to 5000 ms, before the base class takes the dialog
    // down, so that they do not publish into windows that are going away.
    void TearDown() override {
        UiDriver::MoveTo(POINT{1270, 1010});
        EventPublisher::JoinRunningThreads(5000);
        PackageControlsTest::TearDown();
        // FeatureSession unsubscribes in its destructor, so the dispatcher must still be alive at
        // this point, after the base class's TearDown.
        properties_.reset();
        session_.reset();
        FeatureTableCache::Clear();
    }
    std::wstring Property(const std::wstring& name) { return package_->Db()->GetProperty(name); }
    // Gives the state the feature will have after the installation. An action of
    // INSTALLSTATE_UNKNOWN means no change is planned, so the installed state stands; with a
    // planned action of 2 the result is 2 whatever is installed.
    int State(const wchar_t* feature) {
        int installed = 0;
        int action = 0;
        EXPECT_TRUE(package_->Db()->GetFeatureState(feature, installed, action));
        return action == INSTALLSTATE_UNKNOWN ? installed : action;
    }
    void Shot(const wchar_t* name) {
        // RDW_UPDATENOW paints before the call returns, so the picture shows the state just tested
        // and not pending paint work.
        RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(name)));
    }

    std::unique_ptr<FeatureSession> session_;
    std::unique_ptr<SessionStandIn> properties_;
    // A plain pointer that this class does not delete; the derived fixtures cast it to the control
    // type they asked for.
    NativeControl* control_ = nullptr;
};

// ---- QuickSelectionTree

std::wstring ItemText(HWND tree, HTREEITEM item) {
    // The buffer starts zeroed, so a request that fails gives an empty string. Titles are cut at
    // 127 characters.
    wchar_t buffer[128] = {};
    TVITEMW data = {};
    data.mask = TVIF_HANDLE | TVIF_TEXT;
    data.hItem = item;
    data.pszText = buffer;
    data.cchTextMax = 128;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    return buffer;
}

// Searches depth first: an item, then its children, then its next sibling. Looking for "Title D"
// goes through A and B to D before it reaches C. Collapsed items are found as well, the first
// match wins, and a text that is not in the tree gives null.
HTREEITEM FindItem(HWND tree, HTREEITEM first, const std::wstring& text) {
    for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
        if (ItemText(tree, item) == text)
            return item;
        if (HTREEITEM inner = FindItem(tree, TreeView_GetChild(tree, item), text))
            return inner;
    }
    return nullptr;
}

// Reads the index into the normal image list, which shows the feature's icon. The check box is a
// state image and is read through CheckStateOf instead.
int ItemImage(HWND tree, HTREEITEM item) {
    TVITEMW data = {};
    data.mask = TVIF_HANDLE | TVIF_IMAGE;
    data.hItem = item;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    return data.iImage;
}

class QuickSelectionTreeTest : public QuickSelectionTest {
protected:
    void SetUpTree() {
        // A holds B and C, and B holds D, which gives a leaf two levels down and a sibling that
        // must stay untouched. H has Display 0, which keeps it out of the tree, and its child H1
        // goes with it although its own Display is 1.
        AddFeatures({{L"A", nullptr, 2, 1, 8},
                     {L"B", L"A", 5, 1, 8},
                     {L"C", L"A", 5, 1, 8},
                     {L"D", L"B", 3, 1, 8},
                     {L"F", nullptr, 7, 1, 24},  // cannot be absent
                     {L"H", nullptr, 0, 1, 8},
                     {L"H1", L"H", 1, 1, 8}});
        AddControl(L"QuickSelectionTree", L"_BrowseProperty", 0);
        OpenAndBuild();
        ASSERT_FALSE(HasFatalFailure());
        // The factory chooses the class from the type name passed to AddControl, so that string
        // and this cast have to change together.
        tree_ = static_cast<QuickSelectionTreeControl*>(control_);
        window_ = tree_->GetWindow();
        LoadOnPublisherThread();
    }
    // Finds a feature by the title AddFeatures gave it, and returns null for a feature the tree
    // does not show.
    HTREEITEM Item(const wchar_t* feature) {
        return FindItem(window_, TreeView_GetRoot(window_), std::wstring(L"Title ") + feature);
    }
    // "A2 B2 ..." for the features given.
    std::wstring Checks(std::initializer_list<const wchar_t*> features) {
        // The digit is the tree's check state: 1 unchecked, 2 checked, 3 partly checked. Features
        // are separated by one space, so "A3 D1" reads as A partly checked and D unchecked.
        std::wstring text;
        for (const wchar_t* feature : features)
            text += (text.empty() ? L"" : L" ") + std::wstring(feature) +
                    std::to_wstring(tree_->CheckStateOf(Item(feature)));
        return text;
    }
    // The key acts on the selected item, so the selection has to come first. The message is sent
    // straight to the window, which needs no keyboard focus, and its effects are in place when the
    // call returns.
    void Space(const wchar_t* feature) {
        TreeView_SelectItem(window_, Item(feature));
        SendMessageW(window_, WM_KEYDOWN, VK_SPACE, 0);
    }
    // The centre of the item's state icon on the screen.
    POINT StateIconPoint(HTREEITEM item) {
        // Probes each pixel column left of the text at mid-height and keeps the first and last
        // that hit the state icon; hits from 20 to 35 would give x = 27. The item has to be
        // visible, because otherwise there is no text rectangle to start from. The result is in
        // screen coordinates, as ClickAt needs.
        RECT text = {};
        TreeView_GetItemRect(window_, item, &text, TRUE);
        const int y = (text.top + text.bottom) / 2;
        int first = -1;
        int last = -1;
        for (int x = 0; x < text.left; ++x) {
            TVHITTESTINFO hit = {};
            hit.pt = POINT{x, y};
            if (TreeView_HitTest(window_, &hit) == item && (hit.flags & TVHT_ONITEMSTATEICON)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        POINT point{(first + last) / 2, y};
        ClientToScreen(window_, &point);
        return point;
    }

    QuickSelectionTreeControl* tree_ = nullptr;
    HWND window_ = nullptr;
};

TEST_F(QuickSelectionTreeTest, LoadShowsCheckedBoxesAndSpaceOnALeafMakesItsAncestorsPartlyChecked) {
    SetUpTree();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(L"QuickSelectionTree", control_test::WindowText(window_));
    ASSERT_NE(nullptr, TreeView_GetImageList(window_, TVSIL_STATE));
    ASSERT_NE(nullptr, TreeView_GetImageList(window_, TVSIL_NORMAL));
    // Loading selects the first item, which is why the selected-feature property asserted below is
    // already A.
    EXPECT_EQ(TreeView_GetRoot(window_), TreeView_GetSelection(window_));
    EXPECT_EQ(L"A2 B2 C2 D2 F2", Checks({L"A", L"B", L"C", L"D", L"F"}));
    EXPECT_EQ(nullptr, Item(L"H1"));
    EXPECT_EQ(0, ItemImage(window_, Item(L"D")));
    EXPECT_EQ(L"A", Property(L"MsiSelectionTreeSelectedFeature"));

    session_->Clear();
    Space(L"D");
    // Only the leaf is requested. The change shown on its ancestors is derived from the states and
    // asks nothing of the installer.
    EXPECT_EQ(std::vector<std::wstring>{L"D=2"}, session_->Requests());
    EXPECT_EQ(INSTALLSTATE_ABSENT, State(L"D"));
    // B and A are still local themselves but now have an absent descendant, so both turn from 2 to
    // 3. C and F lie outside that branch and keep 2.
    EXPECT_EQ(L"A3 B3 C2 D1 F2", Checks({L"A", L"B", L"C", L"D", L"F"}));
    EXPECT_EQ(1, ItemImage(window_, Item(L"D")));
    EXPECT_EQ(Item(L"D"), TreeView_GetSelection(window_));
    EXPECT_EQ(L"D", Property(L"MsiSelectionTreeSelectedFeature"));
    // Several descriptions may have been published by now; the last one belongs to the current
    // selection.
    EXPECT_EQ(L"About D", session_->Of(EventIds::SelectionDescription).back().Arg1);
    Shot(L"quicktree-d-unchecked");

    // F does not allow absent: Space keeps its box and asks nothing.
    session_->Clear();
    Space(L"F");
    EXPECT_TRUE(session_->Requests().empty());
    EXPECT_EQ(L"F2", Checks({L"F"}));
    EXPECT_EQ(INSTALLSTATE_LOCAL, State(L"F"));
}

TEST_F(QuickSelectionTreeTest, ParentsRequestTheirStateForEveryDescendantHiddenOnesToo) {
    SetUpTree();
    ASSERT_FALSE(HasFatalFailure());
    Space(L"A");
    // The order is part of the check: C comes before D although D lies under B, so a depth-first
    // walk, giving A, B, D, C, would fail.
    EXPECT_EQ((std::vector<std::wstring>{L"A=2", L"B=2", L"C=2", L"D=2"}), session_->Requests());
    EXPECT_EQ(L"A1 B1 C1 D1", Checks({L"A", L"B", L"C", L"D"}));

    // A click on the state icon of the unchecked parent checks it all.
    Space(L"D");
    // A and B stay at 1 and do not become partly checked, because they are absent themselves. A 3
    // needs a parent that is local with something missing below it.
    EXPECT_EQ(L"A1 B1 C1 D2", Checks({L"A", L"B", L"C", L"D"}));
    session_->Clear();
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    const POINT icon = StateIconPoint(Item(L"A"));
    ASSERT_TRUE(UiDriver::ClickAt(icon));
    // A real mouse click reaches the window through the message queue, so the result has to be
    // waited for, unlike the key message that Space sends directly.
    ASSERT_TRUE(control_test::PumpUntil([&] { return tree_->CheckStateOf(Item(L"A")) == 2; }));
    // D was already local before the click and is still requested, so the parent passes its state
    // to each descendant without skipping those that have it.
    EXPECT_EQ((std::vector<std::wstring>{L"A=3", L"B=3", L"C=3", L"D=3"}), session_->Requests());
    EXPECT_EQ(L"A2 B2 C2 D2", Checks({L"A", L"B", L"C", L"D"}));
    Shot(L"quicktree-all-checked");
}

TEST_F(QuickSelectionTreeTest, ResetRequestsTheLoadedStatesAgain) {
    SetUpTree();
    ASSERT_FALSE(HasFatalFailure());
    Space(L"B");
    // Unchecking B takes its child D along, while A stays local and becomes partly checked. This
    // gives Reset two changed features to restore.
    EXPECT_EQ(L"A3 B1 D1", Checks({L"A", L"B", L"D"}));
    EXPECT_TRUE(tree_->Reset());
    EXPECT_EQ(INSTALLSTATE_LOCAL, State(L"B"));
    EXPECT_EQ(INSTALLSTATE_LOCAL, State(L"D"));
    EXPECT_EQ(L"A2 B2 D2", Checks({L"A", L"B", L"D"}));
}

TEST(QuickSelectionTreeRules, CheckStatesAndIconsFollowTheEffectiveState) {
    // The check state and the icon are separate mappings: INSTALLSTATE_DEFAULT is unchecked yet
    // has icon 0, whereas the other unchecked states have icon 1. Deriving one from the other
    // would break that row.
    const struct {
        int state;
        int check;
        int icon;
    } cases[] = {
        {INSTALLSTATE_LOCAL, 2, 0},   {INSTALLSTATE_ADVERTISED, 2, 0},
        {INSTALLSTATE_SOURCE, 2, 0},  {FeatureSelectionModel::kPartlyLocal, 3, 0},
        {INSTALLSTATE_ABSENT, 1, 1},  {INSTALLSTATE_UNKNOWN, 1, 1},
        {INSTALLSTATE_DEFAULT, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.check, QuickSelectionTreeControl::CheckStateOfFeature(c.state)) << c.state;
        EXPECT_EQ(c.icon, QuickSelectionTreeControl::IconOfFeature(c.state)) << c.state;
    }
}

// ---- QuickSelectionList

class QuickSelectionListTest : public QuickSelectionTest {
protected:
    void SetUpList(int exAttributes) {
        // In mode 0 only T1 and T2 qualify: T3 may not be absent, T4 has level 0 and T1a is not at
        // the top level. Each of the three fails for one reason of its own.
        AddFeatures({{L"T1", nullptr, 1, 1, 8},
                     {L"T2", nullptr, 2, 1, 8},
                     {L"T3", nullptr, 3, 1, 24},  // cannot be absent
                     {L"T4", nullptr, 4, 0, 8},
                     {L"T1a", L"T1", 1, 1, 8}});
        AddControl(L"QuickSelectionList", L"QSL", exAttributes);
        OpenAndBuild();
        ASSERT_FALSE(HasFatalFailure());
        list_ = static_cast<QuickSelectionListControl*>(control_);
        window_ = list_->GetWindow();
        LoadOnPublisherThread();
    }
    // A star marks a row found in GetCheckAllRows. The argument is evaluated before push_back
    // grows the vector, so rows.size() is still the index of the current row.
    std::vector<std::wstring> Rows() {
        std::vector<std::wstring> rows;
        for (const FeatureRecord& row : list_->GetRows())
            rows.push_back(row.Feature + (list_->GetCheckAllRows().count(static_cast<int>(rows.size())) ? L"*" : L""));
        return rows;
    }
    // One character per row in list order: "x-" means that the first row is checked and the second
    // is not.
    std::wstring Marks() {
        std::wstring marks;
        for (size_t i = 0; i < list_->GetRows().size(); ++i)
            marks += list_->IsRowChecked(static_cast<int>(i)) ? L'x' : L'-';
        return marks;
    }
    // LVM_GETITEMRECT reads the wanted part of the row from rect.left and then overwrites it with
    // the result. LVIR_LABEL therefore gives the middle of the text, and LVIR_BOUNDS a point 8
    // pixels from the row's left edge.
    POINT RowPoint(int row, int code) {
        RECT rect = {};
        rect.left = code;
        SendMessageW(window_, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
        POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        if (code == LVIR_BOUNDS)
            point.x = rect.left + 8;  // on the check box
        ClientToScreen(window_, &point);
        return point;
    }
    // False when the click cannot be made or when the marks do not reach the expected pattern in
    // time. The marks must differ before the click, or the wait ends at once and proves nothing.
    bool ClickAndWait(POINT point, const std::wstring& marks) {
        return UiDriver::ClickAt(point) && control_test::PumpUntil([&] { return Marks() == marks; });
    }

    QuickSelectionListControl* list_ = nullptr;
    HWND window_ = nullptr;
};

TEST_F(QuickSelectionListTest, DefaultModeListsTheTopLevelFeaturesThatMayBeAbsentAndClicksToggleOnce) {
    SetUpList(0);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(L"QuickSelectionList", control_test::WindowText(window_));
    EXPECT_EQ((std::vector<std::wstring>{L"T1", L"T2"}), Rows());
    EXPECT_EQ(L"xx", Marks());
    // The control's property holds the number of rows, and the one with the TwChecked prefix the
    // number of checked rows. Both are 2 here; unchecking T2 below brings the second down to 1.
    EXPECT_EQ(L"2", Property(L"QSL"));
    EXPECT_EQ(L"2", Property(L"TwCheckedQSL"));
    auto counts = session_->Of(EventIds::TwAllItemsChecked);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(2, counts.back().Param1);
    EXPECT_EQ(2, counts.back().Param2);
    // No row has an icon: no small image list.
    EXPECT_EQ(nullptr, reinterpret_cast<HIMAGELIST>(SendMessageW(window_, LVM_GETIMAGELIST, LVSIL_SMALL, 0)));

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    session_->Clear();
    // Rows count from zero, so this is T2. The click lands on the text, where the list view's own
    // check box handling does not act, and the control has to toggle the row.
    ASSERT_TRUE(ClickAndWait(RowPoint(1, LVIR_LABEL), L"x-"));
    EXPECT_EQ(std::vector<std::wstring>{L"T2=2"}, session_->Requests());
    EXPECT_EQ(L"1", Property(L"TwCheckedQSL"));
    EXPECT_EQ(INSTALLSTATE_ABSENT, State(L"T2"));
    // Rows never show as selected.
    EXPECT_EQ(-1, static_cast<int>(SendMessageW(window_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));
    Shot(L"quicklist-t2-unchecked");

    // The list's own toggle on the box: once, not twice.
    session_->Clear();
    // Here the list view toggles the box by itself. If the control toggled on the click as well,
    // the row would end unchecked again with a T2=2 request after T2=3.
    ASSERT_TRUE(ClickAndWait(RowPoint(1, LVIR_BOUNDS), L"xx"));
    EXPECT_EQ(std::vector<std::wstring>{L"T2=3"}, session_->Requests());
    EXPECT_EQ(L"2", Property(L"TwCheckedQSL"));
}

TEST_F(QuickSelectionListTest, SelectAllChecksEveryRowAndPublishesTheCountsOnce) {
    SetUpList(0);
    ASSERT_FALSE(HasFatalFailure());
    // Both rows are unchecked first so that checking all has to change each of them; the log is
    // then cleared so that these two changes are not counted.
    list_->SetRowChecked(0, false);
    list_->SetRowChecked(1, false);
    ASSERT_EQ(L"--", Marks());
    session_->Clear();
    Event all(EventIds::CheckAllItems, 1);
    dispatcher_.Publish(all);
    EXPECT_EQ(L"xx", Marks());
    EXPECT_EQ((std::vector<std::wstring>{L"T1=3", L"T2=3"}), session_->Requests());
    const auto counts = session_->Of(EventIds::TwAllItemsChecked);
    // Two rows change but one event is expected, so the counts must be published after the whole
    // pass and not per row.
    ASSERT_EQ(1u, counts.size());
    EXPECT_EQ(2, counts[0].Param1);
    EXPECT_EQ(2, counts[0].Param2);
    EXPECT_EQ(L"2", Property(L"TwCheckedQSL"));
    EXPECT_EQ(2u, list_->GetChecked().size());
}

// One mode with the rows, the marks and the presence of check boxes expected from it. The mode is
// what goes into the Attributes column of TW_ControlEx.
struct ModeCase {
    int32_t mode;
    std::vector<std::wstring> rows;
    const wchar_t* marks;
    bool boxes;
};

class QuickSelectionListModeTest : public QuickSelectionListTest, public ::testing::WithParamInterface<ModeCase> {};

// The product is not installed: the modes of installed features list none.
TEST_P(QuickSelectionListModeTest, ListsTheModesRowsOfAProductNotInstalled) {
    const ModeCase& c = GetParam();
    SetUpList(c.mode);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(c.rows, Rows());
    EXPECT_EQ(c.marks, Marks());
    // With no rows the property must read "0"; it is not left empty.
    EXPECT_EQ(std::to_wstring(c.rows.size()), Property(L"QSL"));
    const DWORD extended = static_cast<DWORD>(SendMessageW(window_, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_EQ(c.boxes, (extended & LVS_EX_CHECKBOXES) != 0);
}

// Mode 0x800 lists T1 and T2 because they are not installed yet. Mode 0x1000 finds no row but
// keeps the check boxes, and mode 0x1 has neither.
INSTANTIATE_TEST_SUITE_P(Modes, QuickSelectionListModeTest,
                         ::testing::Values(ModeCase{0x800, {L"T1", L"T2"}, L"xx", true},
                                           ModeCase{0x1000, {}, L"", true},
                                           ModeCase{0x1, {}, L"", false}));

TEST(QuickSelectionListRules, ModesChooseTheRowsAndTheirChecks) {
    constexpr int kLocal = INSTALLSTATE_LOCAL;
    constexpr int kAbsent = INSTALLSTATE_ABSENT;
    constexpr int kNone = INSTALLSTATE_UNKNOWN;
    // Mode 0x800 lists features that are not installed, counting an unknown state as such, while
    // 0x1000 and 0x1 list installed ones. In 0x1000 the mark is reversed: a feature that is
    // installed and about to become absent is checked.
    const struct {
        int32_t mode;
        int installed;
        int effective;
        bool listed;
        bool checked;
    } cases[] = {
        {0, kAbsent, kLocal, true, true},
        {0, kLocal, kAbsent, true, false},
        {0x800, kAbsent, kLocal, true, true},
        {0x800, kNone, kAbsent, true, false},
        {0x800, kLocal, kLocal, false, true},
        {0x1000, kLocal, kAbsent, true, true},
        {0x1000, kLocal, kLocal, true, false},
        {0x1000, kAbsent, kAbsent, false, true},
        {0x1, kLocal, kLocal, true, false},
        {0x1, kAbsent, kLocal, false, false},
        {0x1 | 0x800, kAbsent, kLocal, true, true},  // 0x800 decides
    };
    for (const auto& c : cases) {
        const auto choice = QuickSelectionListControl::ChooseRow(c.mode, c.installed, c.effective);
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " installed " + std::to_string(c.installed));
        EXPECT_EQ(c.listed, choice.listed);
        // A row that is not listed has no mark to show, so the checked value given for such cases
        // in the table is not compared.
        if (c.listed)
            EXPECT_EQ(c.checked, choice.checked);
    }
    // The counterpart of ChooseRow: a check normally requests local, but in mode 0x1000 it
    // requests absent. The two have to stay in step, or a click would show one state and request
    // the other.
    EXPECT_EQ(kLocal, QuickSelectionListControl::RequestedState(0, true));
    EXPECT_EQ(kAbsent, QuickSelectionListControl::RequestedState(0, false));
    EXPECT_EQ(kAbsent, QuickSelectionListControl::RequestedState(0x1000, true));
    EXPECT_EQ(kLocal, QuickSelectionListControl::RequestedState(0x1000, false));
}

TEST(QuickSelectionListRules, TipsAreCutToTheBufferWithTheirEnd) {
    // The size includes the terminator. "About T1" has 8 characters, so 9 is just enough, 8 cuts
    // it to "About T", and 1 leaves room for nothing but the end.
    const struct {
        const wchar_t* text;
        int size;
        const wchar_t* tip;
    } cases[] = {
        {L"About T1", 64, L"About T1"},
        {L"About T1", 9, L"About T1"},
        {L"About T1", 8, L"About T"},
        {L"About T1", 1, L""},
    };
    for (const auto& c : cases) {
        // One element more than the largest size in the table, so that buffer[c.size] can still be
        // read for size 64. The filler shows whether CopyTip wrote beyond the size it was given.
        wchar_t buffer[65];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        QuickSelectionListControl::CopyTip(c.text, buffer, c.size);
        EXPECT_STREQ(c.tip, buffer) << c.size;
        EXPECT_EQ(L'#', buffer[c.size]) << "nothing written past the buffer";
    }
}

}  // namespace
