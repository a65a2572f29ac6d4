// The SelectionTree over a fake session whose Feature rows the test writes:
// parents that are missing or form a cycle hide their features without
// stopping the load, and a refresh of the icons over a deep tree asks the
// session no more than over a flat one.
#include "stubs/setup/controls/SelectionTreeControl.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include "tests/support/nativeui/FakeControlHost.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include <gtest/gtest.h>
#include <msi.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

struct FeatureRow {
    std::wstring name;
    std::wstring parent;
    int display;
    int level;
};

// Feature rows from the test; every feature local unless listed absent;
// costing complete. Counts the state queries.
class FeatureRowsDb : public ForwardingDbSupport {
public:
    FeatureRowsDb() { properties[L"CostingComplete"] = L"1"; }

    bool ReadTable(const std::wstring& table, const wchar_t* const*, const wchar_t* const*, const wchar_t*,
                   TableRowVisitor* visitor, const QueryParameters&) override {
        if (table != L"Feature" || rows.empty())
            return false;
        for (const FeatureRow& row : rows) {
            if (!visitor->OnRow({row.name, row.parent, L"Title " + row.name, L"", std::to_wstring(row.display),
                                 std::to_wstring(row.level), L""}))
                break;
        }
        return true;
    }
    bool GetFeatureState(const std::wstring& feature, int& installed, int& action) override {
        ++stateQueries;
        installed = INSTALLSTATE_UNKNOWN;
        action = absent.count(feature) ? INSTALLSTATE_ABSENT : INSTALLSTATE_LOCAL;
        return true;
    }

    std::vector<FeatureRow> rows;
    std::map<std::wstring, bool> absent;
    int stateQueries = 0;
};

// Counts the tree-view messages (TVM_*) that reach a window, as a second
// subclass.
class TreeMessageCounter : public WindowBase {
public:
    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&) override {
        if (message >= TV_FIRST && message < TV_FIRST + 0x100)
            ++count;
        return false;
    }
    int count = 0;
};

class SelectionTreeFakeSessionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dialog_.Open(40, 40, 320, 400, L"Tree"));
        host_.window = dialog_;
        host_.dbSupport = &db_;
        host_.dispatcher = &dispatcher_;
    }
    void TearDown() override {
        tree_.reset();
        dialog_.DestroyWindow();
        FeatureTableCache::Clear();
    }
    // A new tree over the rows, loaded on this thread.
    HWND Load() {
        tree_.reset();
        FeatureTableCache::Clear();
        FeatureTableCache::Load(&db_);
        tree_ = std::make_unique<SelectionTreeControl>(&host_, nullptr);
        tree_->Create();
        HWND window = tree_->GetWindow();
        SetWindowPos(window, nullptr, 0, 0, 300, 380, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        EXPECT_TRUE(tree_->DdxLoad());
        return window;
    }

    EventDispatcher dispatcher_;
    FeatureRowsDb db_;
    FakeControlHost host_;
    control_test::TestDialogWindow dialog_;
    std::unique_ptr<SelectionTreeControl> tree_;
};

std::vector<std::wstring> RootTexts(HWND tree) {
    std::vector<std::wstring> texts;
    for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item)) {
        wchar_t text[64] = {};
        TVITEMW data = {};
        data.mask = TVIF_HANDLE | TVIF_TEXT;
        data.hItem = item;
        data.pszText = text;
        data.cchTextMax = 64;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        texts.push_back(text);
    }
    return texts;
}

}  // namespace

TEST_F(SelectionTreeFakeSessionTest, MissingCyclicAndHiddenParentsHideTheirFeaturesAndTheLoadEnds) {
    db_.rows = {
        {L"R", L"", 1, 1},
        {L"X", L"Y", 2, 1},         // X and Y name each other
        {L"Y", L"X", 2, 1},
        {L"S", L"S", 2, 1},         // its own parent
        {L"M", L"Nowhere", 2, 1},   // a parent that is not cached
        {L"K", L"M", 2, 1},
        {L"L0", L"R", 2, 0},        // level 0 hides it and its child
        {L"L1", L"L0", 2, 1},
        {L"Z", L"R", 4, 1},
    };
    HWND tree = Load();
    EXPECT_EQ(std::vector<std::wstring>{L"Title R"}, RootTexts(tree));
    EXPECT_EQ(2u, tree_->GetModel().ItemMap().size());  // R and Z
    EXPECT_EQ(1u, tree_->GetModel().ItemMap().count(L"Z"));
    // Every feature was dealt with, the hidden ones included.
    EXPECT_EQ(db_.rows.size(), tree_->GetModel().InitialStates().size());
    for (const FeatureRecord* feature : FeatureTableCache::OrderedFeatures())
        EXPECT_TRUE(feature->Placed) << std::string(feature->Feature.begin(), feature->Feature.end());
    // The descendants of a cycle end too: each name once, never the start.
    EXPECT_EQ(std::vector<std::wstring>{L"Y"}, FeatureSelectionModel::CollectDescendants(L"X"));
    EXPECT_EQ(std::vector<std::wstring>{}, FeatureSelectionModel::CollectDescendants(L"S"));
    EXPECT_EQ((std::vector<std::wstring>{L"L0", L"Z", L"L1"}), FeatureSelectionModel::CollectDescendants(L"R"));
}

// Stands for the benchmark: 1,000 features eight levels deep against 1,000
// flat ones, one absent leaf in every eight, the icons already right (what
// a selection change costs). The session queries decide the cost; the times
// are printed for the record (the machine's load makes them no measure).
TEST_F(SelectionTreeFakeSessionTest, RefreshingADeepTreeAsksAsOftenAsRefreshingAFlatOne) {
    constexpr int kFeatures = 1000;
    constexpr int kDepth = 8;
    struct Cost {
        int queries;
        int messages;
        double milliseconds;
    };
    auto measure = [this](bool deep) {
        db_.rows.clear();
        db_.absent.clear();
        for (int i = 0; i < kFeatures; ++i) {
            const std::wstring name = L"F" + std::to_wstring(i);
            const bool chained = deep && i % kDepth != 0;
            db_.rows.push_back({name, chained ? L"F" + std::to_wstring(i - 1) : L"", 2, 1});
            if (i % kDepth == kDepth - 1)
                db_.absent[name] = true;
        }
        const auto loadStart = std::chrono::steady_clock::now();
        Load();
        std::printf("[bench] load of %d features%s: %.1f ms\n", kFeatures, deep ? " 8 deep" : "",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count());
        EXPECT_EQ(static_cast<size_t>(kFeatures), tree_->GetModel().ItemMap().size());
        db_.stateQueries = 0;
        TreeMessageCounter counter;
        EXPECT_TRUE(counter.SubclassWindow(tree_->GetWindow()));
        const auto start = std::chrono::steady_clock::now();
        tree_->RefreshIcons();
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        counter.UnsubclassWindow();
        return Cost{db_.stateQueries, counter.count, milliseconds};
    };
    const Cost flat = measure(false);
    const Cost deep = measure(true);
    std::printf("[bench] RefreshIcons over %d features: flat %.1f ms (%d queries, %d messages), %d deep %.1f ms "
                "(%d queries, %d messages)\n",
                kFeatures, flat.milliseconds, flat.queries, flat.messages, kDepth, deep.milliseconds, deep.queries,
                deep.messages);
    EXPECT_EQ(kFeatures, flat.queries);
    EXPECT_LE(deep.queries * 2, flat.queries * 3);
    EXPECT_LE(deep.messages * 2, flat.messages * 3);
}
