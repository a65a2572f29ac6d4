// The PrerequisiteSelector built through the factory on a test dialog over a
// real, costed session: a header from the control's text, items for the
// features with TW_PreRequisite rows, cells from the UIText templates, and
// check changes requesting states (applied at once, as the installer thread
// does before the publication returns).
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "stubs/setup/controls/ColumnTemplate.h"
#include "stubs/setup/controls/ColumnsTreeControl.h"
#include "stubs/setup/controls/PropertyNameCollector.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>

using namespace controls_test;
using control_test::SessionStandIn;
using control_test::WindowValue;

namespace {

// Runs the selector against a real package and compares its item text, check states and the
// feature requests it publishes. Open writes the tables, costs the session, loads the feature
// cache, attaches the subscribers and then builds and loads the control, and each step relies on
// the ones before it. Space or a click then leads to events that FeatureSession applies to the
// database and logs. The setup fixture passes a SetupOptions object through the same Open, and the
// control then lists prerequisites and writes selections into that object. The last tests check
// template choice, check states and name collection without a window.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Applies TwSetFeatureState as the installer does and logs "feature=state"
// and "DoAction:<name>" in order.
class FeatureSession : public EventSubscriber {
public:
    // Keeps both pointers without owning them. The dispatcher must outlive this object because the
    // destructor unsubscribes through it.
    FeatureSession(EventDispatcher* dispatcher, MsiDbSupport* db) : dispatcher_(dispatcher), db_(db) {
        Subscribe(dispatcher);
    }
    ~FeatureSession() override { Unsubscribe(dispatcher_); }

    bool OnEvent(const Event& event) override {
        // Held across both the state change and the log entry, so the log order is the order in
        // which states were applied. Events can arrive on a publishing thread while the test reads
        // the log.
        std::lock_guard<std::mutex> hold(lock_);
        if (event.Id == EventIds::TwSetFeatureState) {
            db_->SetFeatureState(event.Arg1, event.Param3);
            log_.push_back(event.Arg1 + L"=" + std::to_wstring(event.Param3));
        } else {
            // GetEventIds names two events, so whatever is not TwSetFeatureState here is DoAction.
            log_.push_back(L"DoAction:" + event.Arg1);
        }
        return true;
    }
    std::wstring GetName() const override { return L"FeatureSession"; }
    std::vector<std::wstring> Log() {
        std::lock_guard<std::mutex> hold(lock_);
        return log_;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        log_.clear();
    }

protected:
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::TwSetFeatureState, EventIds::DoAction, 0};
        return ids;
    }

private:
    EventDispatcher* dispatcher_;
    MsiDbSupport* db_;
    std::mutex lock_;
    std::vector<std::wstring> log_;
};

// One feature to be written to the package. A null parent makes it top level, and a parent must be
// listed before its children. Null options mean no TW_PreRequisite row, while empty options still
// produce one.
struct FeatureRow {
    const wchar_t* name;
    const wchar_t* parent;
    int display;
    int level;
    // Options and MissingCondition of its TW_PreRequisite row; no row when
    // options is null.
    const wchar_t* options;
    const wchar_t* missing;
};

class PrerequisiteSelectorTest : public PackageControlsTest {
protected:
    // setup, when given, makes the control a setup-mode one over it.
    void Open(SetupOptions* setup = nullptr) {
        // P1 is mandatory through option m, P2 has a child P3, P4 lacks a prerequisite row and P5
        // has Level 0. Between them they cover the reasons for an item to be locked, nested or
        // left out.
        AddFeatures({{L"P1", nullptr, 1, 1, L"m", L"NOT P1FOUND"},
                     {L"P2", nullptr, 3, 1, L"", L"VersionNT >= 500 AND NOT NETFX"},
                     {L"P3", L"P2", 5, 1, L"", L""},
                     {L"P4", nullptr, 7, 1, nullptr, nullptr},
                     {L"P5", nullptr, 9, 0, L"", L""}});
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `UIText` (`Key` CHAR(72) NOT NULL, `Text` CHAR(255) LOCALIZABLE PRIMARY KEY `Key`)"));
        // The bracketed numbers are cell fields: [1] the name, [2] the minimum version, [4] the
        // version found and [6] the action. P2 has just a minimum, so PrColMinOnly turns its row
        // into "Runtime P2 from 2.0 (found 2.1)".
        for (const auto& text : std::vector<std::pair<const wchar_t*, const wchar_t*>>{
                 {L"PrCol", L"[1]"},
                 {L"PrColMinOnly", L"[1] from [2] (found [4])"},
                 {L"PrAct", L"[6]"},
                 {L"PrereqInstalled", L"Present"},
                 {L"PrereqInstallAction", L"Install"},
                 {L"PrereqMandatoryInstallAction", L"Required"},
                 {L"PrereqSkipAction", L"Skip"}})
            ASSERT_TRUE(package_->Insert(L"UIText", {L"Key", L"Text"}, {text.first, text.second}));
        // The first property lists one template key per column, PrCol for the name and PrAct for
        // the action. The other two give P2's condition a found version of 2.1 and a minimum of
        // 2.0.
        for (const auto& property : std::vector<std::pair<const wchar_t*, const wchar_t*>>{
                 {L"TwPrerequisitesColums", L"PrCol,PrAct"}, {L"NETFX", L"2.1"}, {L"NETFXTwVerMin", L"2.0"}})
            ASSERT_TRUE(package_->SetProperty(property.first, property.second));
        ASSERT_TRUE(InsertDialog(*package_, L"Prereqs", 260, 160, L"Selector"));
        // The control's text supplies the header: widths in braces, then the titles, so the
        // columns are Name from 200 and Action at 120.
        ASSERT_TRUE(InsertControl(*package_, L"Prereqs", L"Selector", L"PrerequisiteSelector", 10, 10, 240, 140, 0x3,
                                  nullptr, L"{200}{120}Name,Action"));
        OpenPackage(L"Prereqs");
        ASSERT_FALSE(HasFatalFailure());
        // Windows Installer needs these costing actions in this order before feature states can be
        // read or changed.
        for (const wchar_t* action : {L"CostInitialize", L"FileCost", L"CostFinalize"})
            ASSERT_EQ(ERROR_SUCCESS, MsiDoActionW(package_->Session(), action)) << Narrow(action);
        // The cache is shared between tests, so rows from an earlier package are dropped before
        // this one is loaded.
        FeatureTableCache::Clear();
        FeatureTableCache::Load(package_->Db());
        if (setup) {
            // The options and the property are in place before Build, so the control finds them
            // when it is created. The caller keeps ownership of the options.
            package_->Db()->SetSetupOptions(setup);
            ASSERT_TRUE(package_->Db()->SetProperty(L"TW_BOOTSTRAPPER", L"1"));
        }
        // Both subscribers exist before the control loads, so its first events already have
        // someone to answer them.
        session_ = std::make_unique<FeatureSession>(&dispatcher_, package_->Db());
        properties_ = std::make_unique<SessionStandIn>(&dispatcher_, package_->Db());
        control_ = static_cast<ColumnsTreeControl*>(Build(L"Selector"));
        ASSERT_NE(nullptr, control_);
        tree_ = control_->GetTreeList().GetTree();
        ASSERT_NE(nullptr, tree_);
        std::atomic<bool> done{false};
        // The load is published off the window's thread, and this thread pumps so that messages
        // sent to the dialog or the tree can be handled meanwhile.
        std::thread publisher([this, &done] {
            dispatcher_.Publish(Event(EventIds::TwDdxLoad, WindowValue(dialog_)));
            done = true;
        });
        const bool finished = control_test::PumpUntil([&done] { return done.load(); });
        // Joined before the assertion, because a failed ASSERT returns from the function and
        // destroying a joinable std::thread ends the process.
        publisher.join();
        ASSERT_TRUE(finished);
    }
    void TearDown() override {
        UiDriver::MoveTo(POINT{1270, 1010});
        // Gives publisher threads up to five seconds to end before the database and the
        // subscribers they may use go away.
        EventPublisher::JoinRunningThreads(5000);
        // The database may be absent when Open stopped early. Clearing the pointer matters in
        // setup mode, where the options belong to the fixture and are destroyed with it.
        if (package_->Db())
            package_->Db()->SetSetupOptions(nullptr);
        PackageControlsTest::TearDown();
        // Released after the base teardown, so events published while the controls close still
        // find their subscribers.
        properties_.reset();
        session_.reset();
        FeatureTableCache::Clear();
    }
    void AddFeatures(std::initializer_list<FeatureRow> features) {
        // Empties the linking table before the two it refers to, so that just the features listed
        // by the test remain.
        ASSERT_TRUE(package_->Execute(L"DELETE FROM `FeatureComponents`"));
        ASSERT_TRUE(package_->Execute(L"DELETE FROM `Component`"));
        ASSERT_TRUE(package_->Execute(L"DELETE FROM `Feature`"));
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `TW_PreRequisite` (`PrereqKey` CHAR(72) NOT NULL, `Options` CHAR(255), `Feature_` "
            L"CHAR(38), `MissingCondition` CHAR(255), `DisplayName` CHAR(255), `Sequence` SHORT PRIMARY KEY "
            L"`PrereqKey`)"));
        // The features and components below all name this directory, so its row has to exist for
        // costing to resolve them.
        ASSERT_TRUE(package_->Insert(L"Directory", {L"Directory", L"Directory_Parent", L"DefaultDir"},
                                     {L"INSTALLDIR", L"TARGETDIR", L"TwPrereqs"}));
        // Counts features from 1. It orders the prerequisite rows and makes the component GUIDs
        // distinct.
        int sequence = 1;
        for (const FeatureRow& f : features) {
            const std::wstring name = f.name;
            ASSERT_TRUE(package_->Insert(
                L"Feature",
                {L"Feature", L"Feature_Parent", L"Title", L"Description", L"Display", L"Level", L"Directory_",
                 L"Attributes"},
                {f.name, f.parent ? UiValue(f.parent) : UiValue::MakeNull(), L"Title " + name, L"About " + name,
                 f.display, f.level, L"INSTALLDIR", 8}));
            wchar_t guid[64] = {};
            // The number is padded to the twelve digits of the last GUID group, so the first
            // feature ends in 000000000001.
            swprintf(guid, 64, L"{7C2A0D20-0000-4000-8000-%012d}", sequence);
            // A null KeyPath makes the component's directory its key path, so the package needs no
            // files.
            ASSERT_TRUE(package_->Insert(L"Component",
                                         {L"Component", L"ComponentId", L"Directory_", L"Attributes", L"KeyPath"},
                                         {name + L"Comp", guid, L"INSTALLDIR", 0, UiValue::MakeNull()}));
            ASSERT_TRUE(package_->Insert(L"FeatureComponents", {L"Feature_", L"Component_"}, {f.name, name + L"Comp"}));
            if (f.options) {
                ASSERT_TRUE(package_->Insert(
                    L"TW_PreRequisite",
                    {L"PrereqKey", L"Options", L"Feature_", L"MissingCondition", L"DisplayName", L"Sequence"},
                    {L"Key" + name, f.options, f.name, f.missing, L"Runtime " + name, sequence}));
            }
            ++sequence;
        }
    }
    // Gives null for a feature without an item, which the tests use to prove that it was left out.
    HTREEITEM Item(const wchar_t* feature) {
        const auto found = control_->GetItemMap().find(feature);
        return found == control_->GetItemMap().end() ? nullptr : found->second;
    }
    // Column 0 is the tree item's own label and is read from the tree window. Further columns are
    // kept by the tree list and are asked for there.
    std::wstring Text(const wchar_t* feature, int column) {
        HTREEITEM item = Item(feature);
        if (column > 0)
            return control_->GetTreeList().GetItemText(item, column);
        wchar_t buffer[128] = {};
        TVITEMW data = {};
        data.mask = TVIF_HANDLE | TVIF_TEXT;
        data.hItem = item;
        data.pszText = buffer;
        data.cchTextMax = 128;
        SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        return buffer;
    }
    // "P1 6 Required" for each feature: check state and action column.
    std::wstring Rows(std::initializer_list<const wchar_t*> features) {
        std::wstring text;
        for (const wchar_t* feature : features)
            text += (text.empty() ? L"" : L", ") + std::wstring(feature) + L" " +
                    std::to_wstring(control_->CheckStateOf(Item(feature))) + L" " + Text(feature, 1);
        return text;
    }
    // The key message goes straight to the tree, so no keyboard focus is needed. SendMessageW
    // returns after the tree has handled the key.
    void Space(const wchar_t* feature) {
        TreeView_SelectItem(tree_, Item(feature));
        SendMessageW(tree_, WM_KEYDOWN, VK_SPACE, 0);
    }
    // Finds the checkbox by hit-testing along the item's middle line and takes the centre of the
    // matching pixels. Hits from 20 to 35 give x 27. With no hit both ends stay at -1, which gives
    // a point left of the tree.
    POINT StateIconPoint(HTREEITEM item) {
        RECT text = {};
        // TRUE limits the rectangle to the label, so its left edge bounds the scan for the icon in
        // front of it.
        TreeView_GetItemRect(tree_, item, &text, TRUE);
        const int y = (text.top + text.bottom) / 2;
        int first = -1;
        int last = -1;
        for (int x = 0; x < text.left; ++x) {
            TVHITTESTINFO hit = {};
            hit.pt = POINT{x, y};
            if (TreeView_HitTest(tree_, &hit) == item && (hit.flags & TVHT_ONITEMSTATEICON)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        POINT point{(first + last) / 2, y};
        // The click is made in screen coordinates, while hit-testing works in the tree's own.
        ClientToScreen(tree_, &point);
        return point;
    }
    void Shot(const wchar_t* name) {
        // RDW_UPDATENOW paints before the call returns, so the picture shows the current state.
        RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(name)));
    }
    // Prefers the requested state and falls back to the installed one when no action is set, which
    // INSTALLSTATE_UNKNOWN signals.
    int State(const wchar_t* feature) {
        int installed = 0;
        int action = 0;
        EXPECT_TRUE(package_->Db()->GetFeatureState(feature, installed, action));
        return action == INSTALLSTATE_UNKNOWN ? installed : action;
    }

    std::unique_ptr<FeatureSession> session_;
    std::unique_ptr<SessionStandIn> properties_;
    ColumnsTreeControl* control_ = nullptr;
    HWND tree_ = nullptr;
};

// Reads title and width with one message. The width comes back through the reference, so it must
// be checked after the call.
std::wstring HeaderTitle(HWND header, int column, int& width) {
    wchar_t buffer[64] = {};
    HDITEMW item = {};
    item.mask = HDI_TEXT | HDI_WIDTH;
    item.pszText = buffer;
    item.cchTextMax = 64;
    SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
    width = item.cxy;
    return buffer;
}

TEST_F(PrerequisiteSelectorTest, LoadShowsHeaderItemsAndCellsFromTheTemplates) {
    Open();
    // A failed ASSERT inside Open leaves just Open, so the test has to stop itself here.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(control_->IsSetupMode());
    EXPECT_EQ(control_->GetListWindow(), control_->GetWindow());
    HWND header = control_->GetTreeList().GetHeader();
    ASSERT_EQ(2, static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)));
    int width = 0;
    // Column 0: 200 or the widest label, which P2's long one is.
    EXPECT_EQ(L"Name", HeaderTitle(header, 0, width));
    EXPECT_EQ(control_->GetTreeList().GetFirstColumnMinimum(), width);
    EXPECT_LT(200, width);
    EXPECT_EQ(L"Action", HeaderTitle(header, 1, width));
    EXPECT_EQ(120, width);
    ASSERT_NE(nullptr, TreeView_GetImageList(tree_, TVSIL_STATE));

    // No row (P4) and Level 0 (P5) make no item; P3 sits under P2.
    EXPECT_EQ(nullptr, Item(L"P4"));
    EXPECT_EQ(nullptr, Item(L"P5"));
    ASSERT_NE(nullptr, Item(L"P3"));
    EXPECT_EQ(Item(L"P2"), TreeView_GetParent(tree_, Item(L"P3")));

    EXPECT_EQ(L"Runtime P1", Text(L"P1", 0));
    EXPECT_EQ(L"Runtime P2 from 2.0 (found 2.1)", Text(L"P2", 0));
    // P1 is locked at 6 by option m. P2 is checked, yet NETFX is present and its missing condition
    // is false, so the action is Skip. P3 has an empty condition, counts as missing and gets
    // Install.
    EXPECT_EQ(L"P1 6 Required, P2 2 Skip, P3 2 Install", Rows({L"P1", L"P2", L"P3"}));
    Shot(L"prerequisite-selector-loaded");
}

TEST_F(PrerequisiteSelectorTest, SpaceAndClicksRequestStatesForTheSubtreeAfterCostingAndMandatoryRowsStay) {
    Open();
    ASSERT_FALSE(HasFatalFailure());
    // P1 is mandatory, so Space must neither publish a request nor change the check.
    Space(L"P1");
    EXPECT_TRUE(session_->Log().empty());
    EXPECT_EQ(L"P1 6 Required", Rows({L"P1"}));

    // Marks costing as unfinished, so the next change has to run InstallValidate before it
    // requests a state.
    ASSERT_TRUE(package_->Db()->SetProperty(L"CostingComplete", L"0"));
    Space(L"P2");
    const std::vector<std::wstring> log = session_->Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(L"DoAction:InstallValidate", log.front());
    // The parent's request comes before the child's, and the 2 is INSTALLSTATE_ABSENT. Just the
    // tail is compared, since costing may log more ahead of it.
    EXPECT_EQ((std::vector<std::wstring>{L"P2=2", L"P3=2"}), std::vector<std::wstring>(log.end() - 2, log.end()));
    EXPECT_EQ(INSTALLSTATE_ABSENT, State(L"P3"));
    EXPECT_EQ(L"P2 1 Skip, P3 1 Skip", Rows({L"P2", L"P3"}));
    EXPECT_EQ(Item(L"P2"), TreeView_GetSelection(tree_));

    // The child alone: local under an absent parent; then the parent's
    // state-icon click checks both, without costing again.
    session_->Clear();
    Space(L"P3");
    // The 3 is INSTALLSTATE_LOCAL. P2 gets no request, so checking a child leaves its parent as it
    // was.
    EXPECT_EQ(std::vector<std::wstring>{L"P3=3"}, session_->Log());
    EXPECT_EQ(L"P2 1 Skip, P3 2 Install", Rows({L"P2", L"P3"}));
    session_->Clear();
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::ClickAt(StateIconPoint(Item(L"P2"))));
    // A real click arrives through the message queue, so the new check state appears after
    // pumping.
    ASSERT_TRUE(control_test::PumpUntil([&] { return control_->CheckStateOf(Item(L"P2")) == 2; }));
    // The whole log is compared, so a second costing action would make this fail.
    EXPECT_EQ((std::vector<std::wstring>{L"P2=3", L"P3=3"}), session_->Log());
    Shot(L"prerequisite-selector-checked");
}

TEST_F(PrerequisiteSelectorTest, PackageCellsTakeTheFirstFoundVersionAndIgnoreSystemProperties) {
    Open();
    ASSERT_FALSE(HasFatalFailure());
    MsiDbSupport* db = package_->Db();
    // The value "1" counts as present but not as a version. The range of a property is read from
    // its name followed by TwVerMin or TwVerMax.
    ASSERT_TRUE(db->SetProperty(L"ONE", L"1"));
    ASSERT_TRUE(db->SetProperty(L"ONETwVerMin", L"1.5"));
    ASSERT_TRUE(db->SetProperty(L"NONETwVerMax", L"9.0"));
    // A range is set for VersionNT on purpose. The value 7.7 appears in no expected cell, which
    // shows that the system property is passed over.
    ASSERT_TRUE(db->SetProperty(L"VersionNTTwVerMin", L"7.7"));
    // In "NOT ONE OR NOT NETFX" the name ONE gives 1.5 first, but its value is no version, so
    // NETFX is looked at and supplies 2.1 and 2.0. With ONE alone, the range stays at 1.5 and the
    // found cell reads Present. An absent NONE leaves the found cell empty and gives Install, or
    // Required with option m.
    const struct {
        const wchar_t* options;
        const wchar_t* condition;
        const wchar_t* found;
        const wchar_t* minimum;
        const wchar_t* maximum;
        const wchar_t* status;
        const wchar_t* action;
        int check;
    } cases[] = {
        {L"", L"VersionNT >= 500 AND NOT NETFX", L"2.1", L"2.0", L"", L"Present", L"Skip", 2},
        // "1" is no version: its range stays, the next name is looked at.
        {L"", L"NOT ONE OR NOT NETFX", L"2.1", L"2.0", L"", L"Present", L"Skip", 2},
        {L"", L"NOT ONE", L"Present", L"1.5", L"", L"Present", L"Skip", 2},
        {L"", L"NOT NONE", L"", L"", L"9.0", L"", L"Install", 2},
        {L"m", L"NOT NONE", L"", L"", L"9.0", L"", L"Required", 6},
        {L"m", L"", L"", L"", L"", L"", L"Required", 6},
        {L"", L"&P1 = 3 AND NONE", L"Present", L"", L"9.0", L"Present", L"Skip", 2},
    };
    // The cases share P1's record, whose feature is set to be installed, so the check is 2, or 6
    // when the options hold m.
    const FeatureRecord* feature = FeatureTableCache::FindFeature(L"P1");
    ASSERT_NE(nullptr, feature);
    for (const auto& c : cases) {
        PrerequisiteRow row;
        row.Options = c.options;
        row.MissingCondition = c.condition;
        row.DisplayName = L"Shown";
        // An output of the call. It starts at 0, which no case expects, so a check that was not
        // set is noticed.
        int check = 0;
        const PrerequisiteCells cells = control_->ComputePackageCells(row, *feature, check);
        SCOPED_TRACE(Narrow(c.condition));
        EXPECT_EQ(L"Shown", cells.DisplayName);
        EXPECT_EQ(c.found, cells.Found);
        EXPECT_EQ(c.minimum, cells.MinVersion);
        EXPECT_EQ(c.maximum, cells.MaxVersion);
        EXPECT_EQ(c.status, cells.Status);
        EXPECT_EQ(c.action, cells.Action);
        EXPECT_EQ(c.check, check);
    }
}

// Runs the selector over a setup's own list. The control gets a pointer to options_, so tests read
// selections directly from it, and the base teardown clears that pointer before the member is
// destroyed.
class PrerequisiteSelectorSetupTest : public PrerequisiteSelectorTest {
protected:
    // Base (missing, selected; one version criterion with two values),
    // Found (found, exact range), Other (not for this system), Child (of
    // Base, not selected, no criterion), Must (mandatory).
    void OpenSetup(const wchar_t* generalOptions) {
        options_.General.Options = generalOptions;
        // The order of these calls fixes the indexes used by the tests: Base 0, Found 1, Other 2,
        // Child 3 and Must 4.
        Add(L"Base", L"", kPrereqInstallFromPackage, true, L"", 0, L"1.0", L"", {L"0.9", L"0.8"});
        Add(L"Found", L"", kPrereqFound, false, L"", 0, L"2.0", L"2.0", {});
        Add(L"Other", L"", kPrereqNotForSystem, false, L"", -1, L"", L"", {});
        Add(L"Child", L"", kPrereqInstallFromPackage, false, L"Base", -1, L"", L"", {});
        Add(L"Must", L"m", kPrereqInstallFromPackage, true, L"", -1, L"", L"", {});
        Open(&options_);
    }
    // Appends one prerequisite. A negative type leaves out the search criterion, and an empty
    // found list leaves out the search result, so both cases can be shown without extra helpers.
    void Add(const wchar_t* name, const wchar_t* options, int state, bool selected, const wchar_t* parent, int type,
             const wchar_t* minimum, const wchar_t* maximum, std::vector<std::wstring> found) {
        Prerequisite p;
        p.Name = name;
        p.Options = options;
        p.State = state;
        p.Selected = selected;
        p.ParentPrereq = parent;
        // Zero is used as a real search type, so the mark for no criterion has to be negative.
        if (type >= 0) {
            SearchCriterion criterion;
            criterion.SearchType = type;
            criterion.VerMin = minimum;
            criterion.VerMax = maximum;
            p.Criteria.push_back(criterion);
        }
        // The values go into a single result, which is how one criterion can show "found 0.9,
        // 0.8".
        if (!found.empty()) {
            PrerequisiteSearchResult result;
            for (const std::wstring& value : found)
                result.FoundValues.push_back(value);
            p.Results.push_back(result);
        }
        options_.Prerequisites.push_back(p);
    }
    // The map is keyed by position in options_.Prerequisites, and null means that the entry is not
    // listed.
    HTREEITEM SetupItem(int index) {
        const auto found = control_->GetPrerequisiteMap().find(index);
        return found == control_->GetPrerequisiteMap().end() ? nullptr : found->second;
    }
    // Joins label, check state and action, as in "Child 1 Skip". A dash stands for an entry
    // without an item, so a test can compare it like any other row.
    std::wstring SetupRow(int index) {
        HTREEITEM item = SetupItem(index);
        if (!item)
            return L"-";
        wchar_t buffer[128] = {};
        TVITEMW data = {};
        data.mask = TVIF_HANDLE | TVIF_TEXT;
        data.hItem = item;
        data.pszText = buffer;
        data.cchTextMax = 128;
        SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        return std::wstring(buffer) + L" " + std::to_wstring(control_->CheckStateOf(item)) + L" " +
               control_->GetTreeList().GetItemText(item, 1);
    }
    void SpaceOn(int index) {
        TreeView_SelectItem(tree_, SetupItem(index));
        SendMessageW(tree_, WM_KEYDOWN, VK_SPACE, 0);
    }

    SetupOptions options_;
};

TEST_F(PrerequisiteSelectorSetupTest, ListsTheSetupsPrerequisitesAndSelectsThemForTheSetup) {
    OpenSetup(L"");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(control_->IsSetupMode());
    // The package still has its features, but setup mode must not list them.
    EXPECT_TRUE(control_->GetItemMap().empty());
    // Base has a minimum and no maximum, so the PrColMinOnly template applies, and its two found
    // values are joined with a comma.
    EXPECT_EQ(L"Base from 1.0 (found 0.9, 0.8) 2 Install", SetupRow(0));
    // Minimum and maximum are both 2.0, so the plain name template is used and no version is
    // shown.
    EXPECT_EQ(L"Found 1 Skip", SetupRow(1));
    EXPECT_EQ(L"-", SetupRow(2));
    EXPECT_EQ(L"Child 1 Skip", SetupRow(3));
    EXPECT_EQ(L"Must 6 Required", SetupRow(4));
    EXPECT_EQ(SetupItem(0), TreeView_GetParent(tree_, SetupItem(3)));
    Shot(L"prerequisite-selector-setup");

    SpaceOn(3);
    // The selection is written into the setup's own options, not just shown in the tree.
    EXPECT_TRUE(options_.Prerequisites[3].Selected);
    EXPECT_EQ(L"Child 2 Install", SetupRow(3));
    // Unselecting the parent takes the child along; Must ignores Space.
    SpaceOn(0);
    EXPECT_FALSE(options_.Prerequisites[3].Selected);
    EXPECT_EQ(L"Child 1 Skip", SetupRow(3));
    SpaceOn(4);
    // Must keeps both its selection and its locked check state after Space.
    EXPECT_TRUE(options_.Prerequisites[4].Selected);
    EXPECT_EQ(L"Must 6 Required", SetupRow(4));
}

TEST_F(PrerequisiteSelectorSetupTest, OptionOLeavesOutWhatWasFound) {
    OpenSetup(L"o");
    ASSERT_FALSE(HasFatalFailure());
    // Found is listed without option o, as the previous test shows, so its absence here comes from
    // the option. Other is left out either way.
    EXPECT_EQ(L"-", SetupRow(1));
    EXPECT_EQ(L"-", SetupRow(2));
    EXPECT_NE(L"-", SetupRow(0));
}

TEST(PrerequisiteSelectorRules, TemplateChoiceFollowsTheVersionRange) {
    ColumnTemplate t;
    t.Default = L"D";
    t.MinOnly = L"Min";
    t.MaxOnly = L"Max";
    t.Exact = L"E";
    // Equal bounds choose the exact template, and two empty bounds count as equal. Different
    // bounds choose the default, and a single bound chooses the template for its side.
    const struct {
        const wchar_t* minimum;
        const wchar_t* maximum;
        const wchar_t* chosen;
    } cases[] = {{L"", L"", L"E"}, {L"1.0", L"1.0", L"E"}, {L"1.0", L"2.0", L"D"}, {L"", L"2.0", L"Max"},
                 {L"1.0", L"", L"Min"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.chosen, t.Choose(c.minimum, c.maximum)) << Narrow(c.minimum) << ".." << Narrow(c.maximum);
}

TEST(PrerequisiteSelectorRules, CheckStatesOfFeatureStates) {
    // Being mandatory turns 2 into 6 for a local feature, but an absent or unknown state stays at
    // 1 and a partly local one at 3.
    const struct {
        int state;
        bool mandatory;
        int check;
    } cases[] = {
        {INSTALLSTATE_ABSENT, false, 1},  {INSTALLSTATE_UNKNOWN, true, 1},
        {ColumnsTreeControl::kPartlyLocal, false, 3}, {ColumnsTreeControl::kPartlyLocal, true, 3},
        {INSTALLSTATE_LOCAL, false, 2},   {INSTALLSTATE_LOCAL, true, 6},
        {INSTALLSTATE_SOURCE, false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.check, ColumnsTreeControl::CheckStateOfFeature(c.state, c.mandatory))
            << c.state << " " << c.mandatory;
}

TEST(PrerequisiteSelectorRules, OnlyPlainPropertyNamesAreCollected) {
    // Names after &, ?, $ or ! refer to features and components and are skipped, as are operators,
    // numbers and quoted text. Order and repeats are kept, so A comes back twice in the last case.
    const struct {
        const wchar_t* condition;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"", {}},
        {L"VersionNT >= 500 AND NOT NETFX", {L"VersionNT", L"NETFX"}},
        {L"&F = 3 AND ?C = 2 AND $D AND !E AND P", {L"P"}},
        {L"A OR (B AND \"C\" = A)", {L"A", L"B", L"A"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.names, PropertyNameCollector::Collect(c.condition)) << Narrow(c.condition);
}

}  // namespace
