// RefreshIcons of a real SelectionTree window over 1,000 features eight
// levels deep (chains of eight, each feature under the one before) against
// 1,000 flat ones, over a fake session, measured in one run:
//   selection_tree_bench.exe
// Each round loads the flat tree, then the deep one (the two in turns, so
// that both see the same load of the machine), and times on each:
// 1. the load: the feature cache, DdxLoad and the first paint, with every
//    feature local and with one leaf in eight absent (the load's first
//    refresh then turns the deep tree's ancestors partly local);
// 2. RefreshIcons with every icon right already (what a selection change
//    costs): one walk and one state query per feature;
// 3. RefreshIcons after every feature turned absent or back local: every
//    icon changes, as many in both shapes;
// 4. (not a target) RefreshIcons after one leaf in eight turned absent or
//    back: the deep tree changes eight times as many icons (the ancestors
//    turn partly local).
// Prints the best of each with the ratio deep/flat against 1.5; then one
// more load and refresh of each shape under a message hook, with the time
// the tree window spent per message, to show where a cost lies, and a
// picture of each tree under TW_BINDIR\screenshots.
#include "stubs/setup/controls/SelectionTreeControl.h"
#include "platform/core/ExceptionPresenter.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include "tests/support/nativeui/FakeControlHost.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/PngSnapshot.h"
#include <windows.h>
#include <commctrl.h>
#include <msi.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFeatures = 1000;
constexpr int kDepth = 8;
constexpr int kRounds = 3;
constexpr int kRefreshes = 6;
// Even: the state is left as it was. A flat refresh that changes every icon
// takes seconds under Wine.
constexpr int kToggles = 2;
constexpr double kTarget = 1.5;

double Now() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER t;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

struct FeatureRow {
    std::wstring name;
    std::wstring parent;
};

// Feature rows of the bench; every feature local unless absent (all of
// them, or the listed ones); costing complete. Counts the state queries.
class FeatureRowsDb : public ForwardingDbSupport {
public:
    FeatureRowsDb() { properties[L"CostingComplete"] = L"1"; }

    bool ReadTable(const std::wstring& table, const wchar_t* const*, const wchar_t* const*, const wchar_t*,
                   TableRowVisitor* visitor, const QueryParameters&) override {
        if (table != L"Feature" || rows.empty())
            return false;
        for (const FeatureRow& row : rows) {
            if (!visitor->OnRow({row.name, row.parent, L"Title " + row.name, L"", L"2", L"1", L""}))
                break;
        }
        return true;
    }
    bool GetFeatureState(const std::wstring& feature, int& installed, int& action) override {
        ++stateQueries;
        installed = INSTALLSTATE_UNKNOWN;
        action = allAbsent || (someAbsent && absent.count(feature)) ? INSTALLSTATE_ABSENT : INSTALLSTATE_LOCAL;
        return true;
    }

    std::vector<FeatureRow> rows;
    std::map<std::wstring, bool> absent;
    bool allAbsent = false;
    bool someAbsent = false;
    int stateQueries = 0;
};

// Time and count of the messages sent to one window on this thread, from
// the CALLWNDPROC and CALLWNDPROCRET hooks (a hook has no parameter: the one
// profiler at work is kept here while it runs).
class MessageProfile {
public:
    struct Cost {
        int count = 0;
        double milliseconds = 0;
    };

    explicit MessageProfile(HWND window) : window_(window) {
        active_ = this;
        before_ = SetWindowsHookExW(WH_CALLWNDPROC, Before, nullptr, GetCurrentThreadId());
        after_ = SetWindowsHookExW(WH_CALLWNDPROCRET, After, nullptr, GetCurrentThreadId());
    }
    ~MessageProfile() {
        if (before_)
            UnhookWindowsHookEx(before_);
        if (after_)
            UnhookWindowsHookEx(after_);
        active_ = nullptr;
    }
    MessageProfile(const MessageProfile&) = delete;
    MessageProfile& operator=(const MessageProfile&) = delete;

    bool Hooked() const { return before_ && after_; }
    // The messages sent during body, by time spent (outermost sends only).
    template <typename Body>
    double Measure(Body body) {
        costs_.clear();
        const double start = Now();
        body();
        return Now() - start;
    }
    void Print(const char* what, double total) const {
        std::vector<std::pair<std::pair<UINT, bool>, Cost>> sorted(costs_.begin(), costs_.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.second.milliseconds > b.second.milliseconds; });
        double inTree = 0;
        for (const auto& entry : sorted) {
            if (!entry.first.second)
                inTree += entry.second.milliseconds;
        }
        printf("  %s: %.1f ms, %.1f ms of it in the tree window's messages:\n", what, total, inTree);
        for (const auto& entry : sorted) {
            if (entry.second.milliseconds < 1 && entry.second.count < 100)
                continue;
            printf("    %-18s %6d x  %8.1f ms  (%.3f ms each)%s\n", Name(entry.first.first).c_str(),
                   entry.second.count, entry.second.milliseconds, entry.second.milliseconds / entry.second.count,
                   entry.first.second ? "  inside another message" : "");
        }
    }

private:
    static std::string Name(UINT message) {
        switch (message) {
        case TVM_INSERTITEMW: return "TVM_INSERTITEMW";
        case TVM_SETITEMW: return "TVM_SETITEMW";
        case TVM_GETITEMW: return "TVM_GETITEMW";
        case TVM_GETNEXTITEM: return "TVM_GETNEXTITEM";
        case TVM_SELECTITEM: return "TVM_SELECTITEM";
        case TVM_SETIMAGELIST: return "TVM_SETIMAGELIST";
        case TVM_EXPAND: return "TVM_EXPAND";
        case TVM_GETITEMRECT: return "TVM_GETITEMRECT";
        case WM_SETREDRAW: return "WM_SETREDRAW";
        case WM_PAINT: return "WM_PAINT";
        case WM_ERASEBKGND: return "WM_ERASEBKGND";
        default: {
            char text[16];
            snprintf(text, sizeof(text), "0x%04X", message);
            return text;
        }
        }
    }
    static LRESULT CALLBACK Before(int code, WPARAM wParam, LPARAM lParam) {
        try {
            const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
            if (code == HC_ACTION && active_ && message->hwnd == active_->window_)
                active_->starts_.push_back({message->message, Now()});
        }
        TW_CATCH_AND_PRESENT(nullptr)
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK After(int code, WPARAM wParam, LPARAM lParam) {
        try {
            const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
            if (code == HC_ACTION && active_ && message->hwnd == active_->window_ && !active_->starts_.empty()) {
                const auto start = active_->starts_.back();
                active_->starts_.pop_back();
                // Sends made while the window handles another (its
                // notifications reflected back) are counted apart.
                Cost& cost = active_->costs_[{start.first, !active_->starts_.empty()}];
                ++cost.count;
                cost.milliseconds += Now() - start.second;
            }
        }
        TW_CATCH_AND_PRESENT(nullptr)
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static MessageProfile* active_;
    HWND window_;
    HHOOK before_ = nullptr;
    HHOOK after_ = nullptr;
    std::vector<std::pair<UINT, double>> starts_;
    std::map<std::pair<UINT, bool>, Cost> costs_;
};

MessageProfile* MessageProfile::active_ = nullptr;

// Everything waiting for this thread dispatched: the paint after a load.
void Drain() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

struct LoadTimes {
    double cache = 0;
    double ddx = 0;
    double paint = 0;
};

struct RefreshTimes {
    double steady = 0;
    double all = 0;
    double leaves = 0;
    int steadyQueries = 0;
    int allChanges = 0;
    int leafChanges = 0;
};

class Bench {
public:
    bool Open() {
        if (!dialog_.Open(40, 40, 320, 400, L"Tree"))
            return false;
        host_.window = dialog_;
        host_.dbSupport = &db_;
        host_.dispatcher = &dispatcher_;
        return true;
    }
    ~Bench() {
        tree_.reset();
        dialog_.DestroyWindow();
        FeatureTableCache::Clear();
    }

    void Rows(bool deep) {
        db_.rows.clear();
        db_.absent.clear();
        db_.allAbsent = false;
        db_.someAbsent = false;
        for (int i = 0; i < kFeatures; ++i) {
            const std::wstring name = L"F" + std::to_wstring(i);
            const bool chained = deep && i % kDepth != 0;
            db_.rows.push_back({name, chained ? L"F" + std::to_wstring(i - 1) : L""});
            if (i % kDepth == kDepth - 1)
                db_.absent[name] = true;
        }
    }

    // A new tree over the rows of the shape, loaded and painted.
    LoadTimes Load(bool deep, bool leavesAbsent, bool profiled = false) {
        tree_.reset();
        Drain();
        FeatureTableCache::Clear();
        Rows(deep);
        db_.someAbsent = leavesAbsent;
        LoadTimes times;
        double start = Now();
        FeatureTableCache::Load(&db_);
        times.cache = Now() - start;
        tree_ = std::make_unique<SelectionTreeControl>(&host_, nullptr);
        tree_->Create();
        HWND window = tree_->GetWindow();
        SetWindowPos(window, nullptr, 0, 0, 300, 380, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Drain();
        std::unique_ptr<MessageProfile> hooked;
        if (profiled) {
            hooked = std::make_unique<MessageProfile>(window);
            times.ddx = hooked->Measure([this] { tree_->DdxLoad(); });
            printf("  DdxLoad, %s%s:\n", deep ? "8 deep" : "flat", leavesAbsent ? ", one leaf in 8 absent" : "");
            hooked->Print("DdxLoad", times.ddx);
            times.paint = hooked->Measure([window] {
                UpdateWindow(window);
                Drain();
            });
            hooked->Print("first paint", times.paint);
            const std::wstring shot =
                SaveWindowPng(window, deep ? L"selection_tree_bench_deep" : L"selection_tree_bench_flat");
            if (!shot.empty())
                printf("  (picture: %ls)\n", shot.c_str());
        } else {
            start = Now();
            tree_->DdxLoad();
            times.ddx = Now() - start;
            start = Now();
            UpdateWindow(window);
            Drain();
            times.paint = Now() - start;
        }
        if (tree_->GetModel().ItemMap().size() != static_cast<size_t>(kFeatures))
            printf("(the %s tree has %u items)\n", deep ? "deep" : "flat",
                   static_cast<unsigned>(tree_->GetModel().ItemMap().size()));
        return times;
    }

    // The changes the next refresh makes, found without making them.
    int PendingChanges() {
        return static_cast<int>(tree_->GetModel().IconChanges(TreeView_GetSelection(tree_->GetWindow())).size());
    }

    double TimedRefresh() {
        const double start = Now();
        tree_->RefreshIcons();
        return Now() - start;
    }

    RefreshTimes Refreshes() {
        RefreshTimes times;
        db_.someAbsent = false;
        tree_->RefreshIcons();
        times.steady = Best([this] { return TimedRefresh(); }, kRefreshes);
        db_.stateQueries = 0;
        tree_->RefreshIcons();
        times.steadyQueries = db_.stateQueries;
        times.all = Toggled(db_.allAbsent, times.allChanges);
        times.leaves = Toggled(db_.someAbsent, times.leafChanges);
        return times;
    }

    // One refresh of each shape after every feature changed, under the hook.
    void ProfileRefresh(bool deep) {
        db_.someAbsent = false;
        tree_->RefreshIcons();
        MessageProfile profile(tree_->GetWindow());
        db_.allAbsent = !db_.allAbsent;
        const double total = profile.Measure([this] { tree_->RefreshIcons(); });
        profile.Print(deep ? "RefreshIcons, every icon changes, 8 deep" : "RefreshIcons, every icon changes, flat",
                      total);
        const double steady = profile.Measure([this] { tree_->RefreshIcons(); });
        profile.Print(deep ? "RefreshIcons, icons right, 8 deep" : "RefreshIcons, icons right, flat", steady);
        db_.allAbsent = !db_.allAbsent;
        tree_->RefreshIcons();
    }

private:
    template <typename Body>
    static double Best(Body body, int runs) {
        double best = body();
        for (int i = 1; i < runs; ++i)
            best = std::min(best, body());
        return best;
    }
    // The best refresh after the flag turned, turning it each time; left
    // as it was.
    double Toggled(bool& flag, int& changes) {
        double best = 0;
        for (int i = 0; i < kToggles; ++i) {
            flag = !flag;
            if (i == 0)
                changes = PendingChanges();
            const double time = TimedRefresh();
            best = i == 0 ? time : std::min(best, time);
        }
        return best;
    }

    EventDispatcher dispatcher_;
    FeatureRowsDb db_;
    FakeControlHost host_;
    control_test::TestDialogWindow dialog_;
    std::unique_ptr<SelectionTreeControl> tree_;
};

void Report(const char* what, double flat, double deep, bool target) {
    const double ratio = flat > 0 ? deep / flat : 0;
    printf("%-40s flat %9.2f ms  8 deep %9.2f ms  ratio %5.2f", what, flat, deep, ratio);
    if (target)
        printf("  (target <= %.1f)%s", kTarget, ratio > kTarget ? "  OVER" : "");
    printf("\n");
}

}  // namespace

int wmain() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&init);
    Bench bench;
    if (!bench.Open()) {
        fprintf(stderr, "cannot open the dialog window\n");
        return 1;
    }
    LoadTimes loads[2];
    LoadTimes leafLoads[2];
    RefreshTimes refreshes[2];
    auto keepBest = [](LoadTimes& best, const LoadTimes& load) {
        best.cache = std::min(best.cache, load.cache);
        best.ddx = std::min(best.ddx, load.ddx);
        best.paint = std::min(best.paint, load.paint);
    };
    for (int round = 0; round < kRounds; ++round) {
        for (int deep = 0; deep < 2; ++deep) {
            const LoadTimes leafLoad = bench.Load(deep != 0, true);
            const LoadTimes load = bench.Load(deep != 0, false);
            const RefreshTimes refresh = bench.Refreshes();
            printf("round %d %-6s DdxLoad %.1f ms (one leaf in 8 absent: %.1f ms), paint %.1f ms; refresh %.2f / "
                   "%.2f / %.2f ms\n",
                   round + 1, deep ? "8 deep" : "flat", load.ddx, leafLoad.ddx, load.paint, refresh.steady,
                   refresh.all, refresh.leaves);
            fflush(stdout);
            RefreshTimes& bestRefresh = refreshes[deep];
            if (round == 0) {
                loads[deep] = load;
                leafLoads[deep] = leafLoad;
                bestRefresh = refresh;
                continue;
            }
            keepBest(loads[deep], load);
            keepBest(leafLoads[deep], leafLoad);
            bestRefresh.steady = std::min(bestRefresh.steady, refresh.steady);
            bestRefresh.all = std::min(bestRefresh.all, refresh.all);
            bestRefresh.leaves = std::min(bestRefresh.leaves, refresh.leaves);
        }
    }
    printf("\nBest of %d rounds, %d features (state queries and icon changes per refresh: flat %d/%d/%d, 8 deep "
           "%d/%d/%d):\n",
           kRounds, kFeatures, refreshes[0].steadyQueries, refreshes[0].allChanges, refreshes[0].leafChanges,
           refreshes[1].steadyQueries, refreshes[1].allChanges, refreshes[1].leafChanges);
    Report("RefreshIcons, icons right", refreshes[0].steady, refreshes[1].steady, true);
    Report("RefreshIcons, every icon changes", refreshes[0].all, refreshes[1].all, true);
    Report("RefreshIcons, one leaf in 8 changes", refreshes[0].leaves, refreshes[1].leaves, false);
    Report("load: feature cache", loads[0].cache, loads[1].cache, false);
    Report("load: DdxLoad, all local", loads[0].ddx, loads[1].ddx, false);
    Report("load: DdxLoad, one leaf in 8 absent", leafLoads[0].ddx, leafLoads[1].ddx, false);
    Report("load: first paint", loads[0].paint, loads[1].paint, false);

    printf("\nWhere the time goes (one more run of each, under a message hook that slows every message):\n");
    for (int deep = 0; deep < 2; ++deep) {
        bench.Load(deep != 0, true, true);
        bench.ProfileRefresh(deep != 0);
    }
    fflush(stdout);
    return 0;
}
