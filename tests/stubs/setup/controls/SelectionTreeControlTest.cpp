// The SelectionTree built through the factory on a test dialog over a real
// session of a costed package (A with C and B, D under B, the hidden H with
// H1): the items from the feature cache, the selection events and
// properties, and the state menu driven by keys with the state applied by a
// stand-in of the installer thread.
#include "stubs/setup/controls/SelectionTreeControl.h"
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

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The selection events as they arrive, and the installer thread's part of
// TwSetFeatureState: a thread of its own that first sends to the dialog
// window (as it does to a mapped text) and then applies the state.
class SelectionEventLog : public EventSubscriber {
public:
    SelectionEventLog(EventDispatcher* dispatcher, MsiDbSupport* db, HWND dialog)
        : dispatcher_(dispatcher), db_(db), dialog_(dialog) {
        Subscribe(dispatcher);
    }
    ~SelectionEventLog() override { Unsubscribe(dispatcher_); }

    bool OnEvent(const Event& event) override {
        if (event.Id == EventIds::TwSetFeatureState) {
            std::thread installer([this, event] {
                DWORD_PTR answer = 0;
                const bool served =
                    SendMessageTimeoutW(dialog_, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &answer) != 0;
                db_->SetFeatureState(event.Arg1, event.Param3);
                std::lock_guard<std::mutex> hold(lock_);
                sendsServed_ += served;
            });
            installer.join();
        }
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(event);
        return true;
    }
    std::wstring GetName() const override { return L"SelectionEventLog"; }

    // The Arg1 of the last event of that id; empty when none came.
    std::wstring Last(EventId id) const {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
            if (it->Id == id)
                return it->Arg1;
        }
        return std::wstring();
    }
    std::vector<Event> Of(EventId id) const {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Event> found;
        for (const Event& event : events_) {
            if (event.Id == id)
                found.push_back(event);
        }
        return found;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        events_.clear();
    }
    int SendsServed() const {
        std::lock_guard<std::mutex> hold(lock_);
        return sendsServed_;
    }

protected:
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::SelectionDescription, EventIds::SelectionSize,
                                      EventIds::SelectionAction,      EventIds::SelectionPath,
                                      EventIds::SelectionPathOn,      EventIds::SelectionNoItems,
                                      EventIds::TwSetFeatureState,    EventIds::TwDdxSaveTop,
                                      EventIds::SetTargetPath,        0};
        return ids;
    }

private:
    EventDispatcher* dispatcher_;
    MsiDbSupport* db_;
    HWND dialog_;
    mutable std::mutex lock_;
    std::vector<Event> events_;
    int sendsServed_ = 0;
};

struct ItemInfo {
    std::wstring text;
    int image = -1;
    int selectedImage = -1;
    bool expanded = false;
};

ItemInfo Describe(HWND tree, HTREEITEM item) {
    wchar_t buffer[128] = {};
    TVITEMW data = {};
    data.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    data.hItem = item;
    data.pszText = buffer;
    data.cchTextMax = 128;
    data.stateMask = TVIS_EXPANDED;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    return {buffer, data.iImage, data.iSelectedImage, (data.state & TVIS_EXPANDED) != 0};
}

std::vector<std::wstring> ChildTexts(HWND tree, HTREEITEM parent) {
    std::vector<std::wstring> texts;
    HTREEITEM child = parent ? TreeView_GetChild(tree, parent) : TreeView_GetRoot(tree);
    for (; child; child = TreeView_GetNextSibling(tree, child))
        texts.push_back(Describe(tree, child).text);
    return texts;
}

HTREEITEM FindChild(HTREEITEM parent, HWND tree, const std::wstring& text) {
    HTREEITEM child = parent ? TreeView_GetChild(tree, parent) : TreeView_GetRoot(tree);
    for (; child; child = TreeView_GetNextSibling(tree, child)) {
        if (Describe(tree, child).text == text)
            return child;
    }
    return nullptr;
}

class SelectionTreeTest : public PackageControlsTest {
protected:
    // The package of the features; 1 MiB is 1048576 bytes.
    void AddFeatures() {
        ASSERT_TRUE(package_->Execute(L"DELETE FROM `FeatureComponents`"));
        ASSERT_TRUE(package_->Execute(L"DELETE FROM `Component`"));
        ASSERT_TRUE(package_->Execute(L"DELETE FROM `Feature`"));
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `FileName` CHAR(255) "
            L"NOT NULL LOCALIZABLE, `FileSize` LONG NOT NULL, `Version` CHAR(72), `Language` CHAR(20), "
            L"`Attributes` SHORT, `Sequence` SHORT NOT NULL PRIMARY KEY `File`)"));
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `UIText` (`Key` CHAR(72) NOT NULL, `Text` CHAR(255) LOCALIZABLE PRIMARY KEY `Key`)"));
        ASSERT_TRUE(package_->Insert(L"Directory", {L"Directory", L"Directory_Parent", L"DefaultDir"},
                                     {L"INSTALLDIR", L"TARGETDIR", L"TwTree"}));
        const struct {
            const wchar_t* name;
            const wchar_t* parent;
            int display;
            int size;
            const wchar_t* guid;
        } features[] = {
            {L"A", nullptr, 2, 1048576, L"{6B1A0D10-0000-4000-8000-0000000000A1}"},
            {L"B", L"A", 5, 12058624, L"{6B1A0D10-0000-4000-8000-0000000000B1}"},
            {L"C", L"A", 5, 2097152, L"{6B1A0D10-0000-4000-8000-0000000000C1}"},
            {L"D", L"B", 3, 1048576, L"{6B1A0D10-0000-4000-8000-0000000000D1}"},
            {L"AH", L"A", 0, 0, nullptr},  // hidden under a visible parent
            {L"H", nullptr, 0, 0, nullptr},
            {L"H1", L"H", 1, 524288, L"{6B1A0D10-0000-4000-8000-0000000000E1}"},
        };
        int sequence = 1;
        for (const auto& f : features) {
            const std::wstring name = f.name;
            ASSERT_TRUE(package_->Insert(
                L"Feature",
                {L"Feature", L"Feature_Parent", L"Title", L"Description", L"Display", L"Level", L"Directory_",
                 L"Attributes"},
                {f.name, f.parent ? UiValue(f.parent) : UiValue::MakeNull(), L"Title " + name, L"About " + name,
                 f.display, 1, L"INSTALLDIR", 8}));
            if (!f.guid)
                continue;
            ASSERT_TRUE(package_->Insert(L"Component",
                                         {L"Component", L"ComponentId", L"Directory_", L"Attributes", L"KeyPath"},
                                         {name + L"Comp", f.guid, L"INSTALLDIR", 0, name + L"File"}));
            ASSERT_TRUE(package_->Insert(L"FeatureComponents", {L"Feature_", L"Component_"}, {f.name, name + L"Comp"}));
            ASSERT_TRUE(package_->Insert(L"File", {L"File", L"Component_", L"FileName", L"FileSize", L"Sequence"},
                                         {name + L"File", name + L"Comp", name + L".bin", f.size, sequence++}));
        }
        const std::pair<const wchar_t*, const wchar_t*> texts[] = {
            {L"KB", L"KB"},
            {L"MB", L"MB"},
            {L"GB", L"GB"},
            {L"SelParentCostPosPos", L"[1]|[2]|[3]|[4]"},
            {L"SelChildCostPos", L"leaf [1]"},
            {L"SelAbsentLocal", L"SelAbsentLocal"},
            {L"SelAbsentAbsent", L"SelAbsentAbsent"},
            {L"MenuLocal", L"Local"},
            {L"MenuAllLocal", L"All local"},
            {L"MenuAbsent", L"Absent"},
        };
        for (const auto& t : texts)
            ASSERT_TRUE(package_->Insert(L"UIText", {L"Key", L"Text"}, {t.first, t.second}));
        ASSERT_TRUE(InsertDialog(*package_, L"Features", 220, 160, L"Tree"));
        ASSERT_TRUE(InsertControl(*package_, L"Features", L"Tree", L"SelectionTree", 10, 10, 200, 140, 0x3,
                                  L"_BrowseProperty", nullptr));
    }
    // Opens the package, costs it, fills the feature cache and builds the
    // tree; the items come with TwDdxLoad.
    void OpenAndBuild() {
        OpenPackage(L"Features");
        ASSERT_FALSE(HasFatalFailure());
        for (const wchar_t* action : {L"CostInitialize", L"FileCost", L"CostFinalize"})
            ASSERT_EQ(ERROR_SUCCESS, MsiDoActionW(package_->Session(), action)) << Narrow(action);
        FeatureTableCache::Clear();
        FeatureTableCache::Load(package_->Db());
        log_ = std::make_unique<SelectionEventLog>(&dispatcher_, package_->Db(), dialog_.GetHwnd());
        session_ = std::make_unique<SessionStandIn>(&dispatcher_, package_->Db());
        tree_ = static_cast<SelectionTreeControl*>(Build(L"Tree"));
        ASSERT_NE(nullptr, tree_);
    }
    void LoadOnPublisherThread() {
        std::atomic<bool> done{false};
        std::thread publisher([this, &done] {
            dispatcher_.Publish(Event(EventIds::TwDdxLoad, WindowValue(dialog_)));
            done = true;
        });
        const bool finished = control_test::PumpUntil([&done] { return done.load(); });
        publisher.join();
        ASSERT_TRUE(finished);
    }
    void TearDown() override {
        // The next tests' windows open where the clicks were: the pointer
        // must not wait there.
        UiDriver::MoveTo(POINT{1270, 1010});
        EventPublisher::JoinRunningThreads(5000);
        PackageControlsTest::TearDown();
        session_.reset();
        log_.reset();
        FeatureTableCache::Clear();
    }
    std::wstring Property(const wchar_t* name) { return package_->Db()->GetProperty(name); }
    int State(const wchar_t* feature) {
        int installed = 0;
        int action = 0;
        EXPECT_TRUE(package_->Db()->GetFeatureState(feature, installed, action));
        return action == INSTALLSTATE_UNKNOWN ? installed : action;
    }
    bool PressAndWait(WORD key, const std::function<bool()>& done) {
        return UiDriver::PressKey(key) && control_test::PumpUntil(done);
    }

    std::unique_ptr<SelectionEventLog> log_;
    std::unique_ptr<SessionStandIn> session_;
    SelectionTreeControl* tree_ = nullptr;
};

}  // namespace

TEST_F(SelectionTreeTest, ShowsTheVisibleFeaturesInDisplayOrderAndPublishesTheFirstOnLoad) {
    AddFeatures();
    OpenAndBuild();
    ASSERT_FALSE(HasFatalFailure());
    HWND tree = tree_->GetWindow();
    EXPECT_EQ(L"SelectionTree", control_test::WindowText(tree));
    // The tree view keeps its scroll bars only while the items overflow.
    constexpr DWORD kScrollBars = WS_HSCROLL | WS_VSCROLL;
    EXPECT_EQ((SelectionTreeControl::kStyle | WS_VISIBLE) & ~kScrollBars,
              static_cast<DWORD>(GetWindowLongW(tree, GWL_STYLE)) & ~kScrollBars);
    LoadOnPublisherThread();

    // Siblings of equal Display: the one placed later comes first.
    EXPECT_EQ(std::vector<std::wstring>{L"Title A"}, ChildTexts(tree, nullptr));
    HTREEITEM a = TreeView_GetRoot(tree);
    EXPECT_EQ((std::vector<std::wstring>{L"Title C", L"Title B"}), ChildTexts(tree, a));
    HTREEITEM b = FindChild(a, tree, L"Title B");
    EXPECT_EQ(std::vector<std::wstring>{L"Title D"}, ChildTexts(tree, b));
    EXPECT_EQ(4u, tree_->GetModel().ItemMap().size());  // no AH, H or H1
    // Even Display: collapsed; D (3) would start expanded.
    EXPECT_FALSE(Describe(tree, a).expanded);
    EXPECT_TRUE(Describe(tree, FindChild(b, tree, L"Title D")).expanded);
    // Hidden features are recorded all the same.
    EXPECT_EQ(7u, tree_->GetModel().InitialStates().size());

    // The first root is selected and published; local and selected: icon 1.
    EXPECT_EQ(a, TreeView_GetSelection(tree));
    EXPECT_EQ(1, Describe(tree, a).image);
    EXPECT_EQ(L"About A", log_->Last(EventIds::SelectionDescription));
    EXPECT_EQ(L"SelAbsentLocal", log_->Last(EventIds::SelectionAction));
    EXPECT_EQ(L"True", log_->Last(EventIds::SelectionPathOn));
    EXPECT_EQ(Property(L"INSTALLDIR"), log_->Last(EventIds::SelectionPath));
    EXPECT_EQ(L"A", Property(L"MsiSelectionTreeSelectedFeature"));
    EXPECT_EQ(L"3", Property(L"MsiSelectionTreeSelectedAction"));
    EXPECT_EQ(L"2", Property(L"MsiSelectonTreeChildrenCount"));
    EXPECT_EQ(L"2", Property(L"MsiSelectionTreeInstallingChildrenCount"));

    // A second load keeps the items and the recorded states.
    log_->Clear();
    LoadOnPublisherThread();
    EXPECT_EQ((std::vector<std::wstring>{L"Title C", L"Title B"}), ChildTexts(tree, a));
    EXPECT_EQ(7u, tree_->GetModel().InitialStates().size());
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"selectiontree-loaded")));
}

TEST_F(SelectionTreeTest, KeysSelectBAndTheMenuMakesItAbsentWithItsChild) {
    AddFeatures();
    OpenAndBuild();
    ASSERT_FALSE(HasFatalFailure());
    HWND tree = tree_->GetWindow();
    LoadOnPublisherThread();
    HTREEITEM a = TreeView_GetRoot(tree);
    HTREEITEM b = FindChild(a, tree, L"Title B");
    HTREEITEM c = FindChild(a, tree, L"Title C");
    HTREEITEM d = FindChild(b, tree, L"Title D");
    ASSERT_TRUE(b && c && d);

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    SetFocus(tree);
    ASSERT_TRUE(PressAndWait(VK_RIGHT, [&] { return Describe(tree, a).expanded; }));
    ASSERT_TRUE(PressAndWait(VK_DOWN, [&] { return TreeView_GetSelection(tree) == c; }));
    EXPECT_EQ(L"leaf 2048KB", log_->Last(EventIds::SelectionSize));  // a leaf: one field
    ASSERT_TRUE(PressAndWait(VK_DOWN, [&] { return TreeView_GetSelection(tree) == b; }));
    // B: 12,058,624 bytes; one installing child of 1 MiB.
    EXPECT_EQ(L"11.51MB|1|1|1024KB", log_->Last(EventIds::SelectionSize));
    EXPECT_EQ(L"B", Property(L"MsiSelectionTreeSelectedFeature"));
    EXPECT_EQ(L"23552", Property(L"MsiSelectionTreeSelectedCost"));  // 512-byte units
    EXPECT_EQ(L"2048", Property(L"MsiSelectionTreeChildrenCost"));
    EXPECT_EQ(1, Describe(tree, b).image);
    EXPECT_EQ(0, Describe(tree, a).image);

    // Space opens the menu; End picks its last entry (Absent), Enter takes it.
    // The menu is modal on this thread: the keys come from another one.
    std::vector<std::wstring> entries;
    HWND dialog = dialog_.GetHwnd();
    std::thread menuKeys([&entries, dialog] {
        HWND menu = UiDriver::WaitForWindow([] { return FindWindowW(L"#32768", nullptr); }, 5000);
        if (!menu)
            return;
        // The menu lies over the dialog; it paints on this thread's watch.
        UiDriver::WaitUntil([] { return false; }, 300);
        UiDriver::SaveShot(dialog, L"controls\\selectiontree-menu");
        if (HMENU items = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0))) {
            for (int i = 0; i < GetMenuItemCount(items); ++i) {
                wchar_t text[64] = {};
                GetMenuStringW(items, i, text, 64, MF_BYPOSITION);
                const UINT state = GetMenuState(items, i, MF_BYPOSITION);
                entries.push_back((state & MF_SEPARATOR) ? L"-" : std::wstring(text) + ((state & MF_CHECKED) ? L"*" : L""));
            }
        }
        PostMessageW(menu, WM_KEYDOWN, VK_END, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    });
    const bool absent = PressAndWait(VK_SPACE, [&] { return State(L"B") == INSTALLSTATE_ABSENT; });
    menuKeys.join();
    ASSERT_TRUE(absent);
    ASSERT_TRUE(control_test::PumpUntil([&] { return Describe(tree, b).image == 5; }));
    // Read in this process through MN_GETHMENU (another process cannot).
    EXPECT_EQ((std::vector<std::wstring>{L"Local*", L"All local", L"-", L"Absent"}), entries);

    const auto requests = log_->Of(EventIds::TwSetFeatureState);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(L"B", requests[0].Arg1);
    EXPECT_EQ(INSTALLSTATE_ABSENT, requests[0].Param3);
    // The installer thread's send reached this thread while it waited.
    EXPECT_EQ(1, log_->SendsServed());
    // Wine difference: its MsiSetFeatureStateW sets every child too, so D
    // follows B (measured); Windows leaves D's request alone.
    const int childState = RunningUnderWine() ? INSTALLSTATE_ABSENT : INSTALLSTATE_LOCAL;
    EXPECT_EQ(childState, State(L"D"));
    EXPECT_EQ(INSTALLSTATE_LOCAL, State(L"C"));
    EXPECT_EQ(L"SelAbsentAbsent", log_->Last(EventIds::SelectionAction));
    EXPECT_EQ(L"2", Property(L"MsiSelectionTreeSelectedAction"));
    EXPECT_EQ(L"False", log_->Last(EventIds::SelectionPathOn));

    // Back on A: partly local and selected (3); B and D absent (4), C local.
    ASSERT_TRUE(PressAndWait(VK_UP, [&] { return TreeView_GetSelection(tree) == c; }));
    ASSERT_TRUE(PressAndWait(VK_UP, [&] { return TreeView_GetSelection(tree) == a; }));
    EXPECT_EQ(3, Describe(tree, a).image);
    EXPECT_EQ(4, Describe(tree, b).image);
    EXPECT_EQ(childState == INSTALLSTATE_ABSENT ? 4 : 0, Describe(tree, d).image);
    EXPECT_EQ(0, Describe(tree, c).image);
    EXPECT_EQ(L"SelAbsentLocal", log_->Last(EventIds::SelectionAction));
    EXPECT_EQ(L"1", Property(L"MsiSelectionTreeInstallingChildrenCount"));
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"selectiontree-b-absent")));

    // A reset requests every recorded state again (B and D local once more)
    // and clears the selection properties before publishing A again.
    log_->Clear();
    EXPECT_TRUE(tree_->Reset());
    EXPECT_EQ(7u, log_->Of(EventIds::TwSetFeatureState).size());
    // The one recorded folder is set back.
    const auto folders = log_->Of(EventIds::SetTargetPath);
    ASSERT_EQ(1u, folders.size());
    EXPECT_EQ(L"INSTALLDIR", folders[0].Arg1);
    EXPECT_EQ(INSTALLSTATE_LOCAL, State(L"B"));
    EXPECT_EQ(INSTALLSTATE_LOCAL, State(L"D"));
    EXPECT_EQ(L"A", Property(L"MsiSelectionTreeSelectedFeature"));
}

TEST_F(SelectionTreeTest, AClickOnTheIconOpensTheMenuAndAllLocalReachesHiddenDescendants) {
    AddFeatures();
    OpenAndBuild();
    ASSERT_FALSE(HasFatalFailure());
    HWND tree = tree_->GetWindow();
    LoadOnPublisherThread();
    HTREEITEM a = TreeView_GetRoot(tree);
    TreeView_Expand(tree, a, TVE_EXPAND);
    HTREEITEM b = FindChild(a, tree, L"Title B");
    HTREEITEM c = FindChild(a, tree, L"Title C");
    ASSERT_TRUE(b && c);
    ASSERT_TRUE(package_->Db()->SetFeatureState(L"B", INSTALLSTATE_ABSENT));
    tree_->RefreshIcons();
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    // The load's selection ran the rows without the save step.
    EXPECT_EQ(0u, log_->Of(EventIds::TwDdxSaveTop).size());

    auto textRect = [tree](HTREEITEM item) {
        RECT rect = {};
        std::memcpy(&rect, &item, sizeof(item));
        SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
        return rect;
    };
    auto screenPoint = [tree](int x, int y) {
        POINT point = {x, y};
        ClientToScreen(tree, &point);
        return point;
    };
    // Watches for the menu for a while; its entries go by the keys.
    struct MenuWatch {
        std::atomic<bool> seen{false};
        std::thread thread;
        void Start(std::vector<WORD> keys, DWORD timeout) {
            thread = std::thread([this, keys, timeout] {
                HWND menu = UiDriver::WaitForWindow(
                    [] {
                        HWND found = FindWindowW(L"#32768", nullptr);
                        return found && IsWindowVisible(found) ? found : nullptr;
                    },
                    timeout);
                if (!menu)
                    return;
                seen = true;
                for (WORD key : keys)
                    PostMessageW(menu, WM_KEYDOWN, key, 0);
            });
        }
    };
    ASSERT_TRUE(UiDriver::Activate(dialog_));

    // A click on C's label selects it, with the save step, and opens no menu.
    {
        MenuWatch watch;
        watch.Start({VK_ESCAPE}, 1500);
        const RECT text = textRect(c);
        ASSERT_TRUE(UiDriver::ClickAt(screenPoint(text.left + 6, (text.top + text.bottom) / 2)));
        EXPECT_TRUE(control_test::PumpUntil([&] { return TreeView_GetSelection(tree) == c; }));
        watch.thread.join();
        EXPECT_FALSE(watch.seen);
        EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
        EXPECT_EQ(1u, log_->Of(EventIds::TwDdxSaveTop).size());
    }
    control_test::PumpUntil([] { return false; }, 600);  // no double click with the next one

    // A click on A's icon selects A and opens its menu: Down, Down, Enter
    // picks "All local" for A and every descendant, the hidden AH too.
    {
        MenuWatch watch;
        watch.Start({VK_DOWN, VK_DOWN, VK_RETURN}, 5000);
        const RECT text = textRect(a);
        ASSERT_TRUE(UiDriver::ClickAt(screenPoint(text.left - 10, (text.top + text.bottom) / 2)));
        EXPECT_TRUE(control_test::PumpUntil([&] { return log_->Of(EventIds::TwSetFeatureState).size() == 5; }));
        watch.thread.join();
        EXPECT_TRUE(watch.seen);
    }
    EXPECT_EQ(a, TreeView_GetSelection(tree));
    std::vector<std::wstring> requested;
    for (const Event& request : log_->Of(EventIds::TwSetFeatureState)) {
        requested.push_back(request.Arg1);
        EXPECT_EQ(INSTALLSTATE_LOCAL, request.Param3);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"AH", L"B", L"C", L"D"}), requested);
    EXPECT_EQ(INSTALLSTATE_LOCAL, State(L"B"));
    EXPECT_EQ(INSTALLSTATE_LOCAL, State(L"D"));
    EXPECT_TRUE(control_test::PumpUntil([&] { return Describe(tree, b).image == 0; }));
    EXPECT_EQ(1, Describe(tree, a).image);
}
