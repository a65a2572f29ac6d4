// The process-wide control conditions: the loader, the tab host's additions
// and the lock that lets them happen while other threads read.
#include "stubs/setup/eventsystem/ControlConditionMap.h"
#include "stubs/setup/eventsystem/ControlConditions.h"
#include "stubs/setup/nativeui/UiState.h"
#include "tests/stubs/setup/eventsystem/MappingTestPackage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using Names = std::set<std::wstring>;

// The columns are dialog, control, action and condition. With the dialog fixed to D1, the rows are
// found in the map under "D1#" and the control name.
MappingTableRow Condition(const wchar_t* control, const wchar_t* action, const wchar_t* condition) {
    return {L"ControlCondition", {L"D1", control, action, condition}};
}

// The map is a single instance for the process, so rows left by one test would reach the next;
// hence the load from a null database before and after each test. TearDown runs before package_ is
// destroyed, so the UI state lets go of the database while it still exists.
class ControlConditionMapTest : public ::testing::Test {
protected:
    void SetUp() override { LoadControlConditions(nullptr); }
    void TearDown() override {
        LoadControlConditions(nullptr);
        ClearUiState();
    }
    void Load(const std::vector<MappingTableRow>& rows) {
        ASSERT_TRUE(package_.Open(rows));
        UiState state;
        state.dbSupport = package_.Db();
        // Must come before the load: the loader records hasControlConditions in the UI state, and
        // setting the state afterwards would overwrite that.
        SetUiState(state);
        LoadControlConditions(package_.Db());
    }

    MappingTestPackage package_;
};

}  // namespace

TEST_F(ControlConditionMapTest, LoaderTakesStandardThenExtendedRowsWithTheirPlainPropertyNames) {
    Load({Condition(L"C1", L"Hide", L"A=1 AND $MainComp=3 AND ?MainComp=1 AND &Main=3 AND !Main=3 AND %PATH"),
          {L"TW_ControlConditionEx", {L"D1", L"C1", L"Disable", L"B<>\"x\" OR (Other AND A)"}},
          {L"ControlCondition", {L"D2", L"C1", L"Show", L"1"}}});
    EXPECT_TRUE(GetUiState().hasControlConditions);
    ControlConditionMap& map = ControlConditionMap::Instance();
    const std::vector<ControlConditionEntry> entries = map.Find(L"D1#C1");
    // The D2 row has a key of its own. The Hide row comes first because the standard table is read
    // before the extended one.
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(L"Hide", entries[0].action);
    // Only A counts, since the other names carry a prefix. In the second row the quoted x and the
    // keywords are left out, and A, B and Other remain.
    EXPECT_EQ(Names{L"A"}, entries[0].propertyNames);
    EXPECT_EQ(L"Disable", entries[1].action);
    EXPECT_EQ(L"B<>\"x\" OR (Other AND A)", entries[1].condition);
    EXPECT_EQ((Names{L"A", L"B", L"Other"}), entries[1].propertyNames);
    EXPECT_EQ(1u, map.Find(L"D2#C1").size());
    // Keys are case-sensitive.
    EXPECT_TRUE(map.Find(L"d1#C1").empty());

    // The next run starts from nothing: its extended rows alone load nothing.
    MappingTestPackage next;
    ASSERT_TRUE(next.Open({{L"TW_ControlConditionEx", {L"D1", L"C1", L"Hide", L"1"}}}));
    LoadControlConditions(next.Db());
    EXPECT_FALSE(GetUiState().hasControlConditions);
    EXPECT_EQ(0u, map.GetSize());
}

// The last argument of AddShowCondition decides what happens when the control has no Show row:
// false leaves the map as it is, true adds the row. Where Show rows exist, each is narrowed and no
// row is added.
TEST_F(ControlConditionMapTest, AddShowConditionNarrowsEveryShowRowOrAddsTheRow) {
    AddControlConditionRow(L"T", L"Page", L"Show", L"A=1");
    AddControlConditionRow(L"T", L"Page", L"Hide", L"A=2");
    AddControlConditionRow(L"T", L"Page", L"Show", L"B=1");
    ControlConditionMap& map = ControlConditionMap::Instance();

    // The row's own action is not looked at.
    AddShowCondition(L"T", L"Page", L"Hide", L"TAB=\"p1\"", false);
    std::vector<ControlConditionEntry> entries = map.Find(L"T#Page");
    ASSERT_EQ(3u, entries.size());
    // Each side gets its own parentheses because AND binds tighter than OR; an OR inside the old
    // condition would otherwise escape the narrowing. The property names grow along with the text,
    // so that a change of TAB is noticed too.
    EXPECT_EQ(L"(A=1) AND ( TAB=\"p1\")", entries[0].condition);
    EXPECT_EQ((Names{L"A", L"TAB"}), entries[0].propertyNames);
    EXPECT_EQ(L"A=2", entries[1].condition);
    EXPECT_EQ(Names{L"A"}, entries[1].propertyNames);
    EXPECT_EQ(L"(B=1) AND ( TAB=\"p1\")", entries[2].condition);
    EXPECT_EQ((Names{L"B", L"TAB"}), entries[2].propertyNames);

    AddShowCondition(L"T", L"Other", L"Show", L"TAB=\"p2\"", false);
    EXPECT_TRUE(map.Find(L"T#Other").empty());
    // The new row takes the action as passed, here Enable, and its condition without parentheses.
    AddShowCondition(L"T", L"Other", L"Enable", L"TAB=\"p2\"", true);
    entries = map.Find(L"T#Other");
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(L"Enable", entries[0].action);
    EXPECT_EQ(L"TAB=\"p2\"", entries[0].condition);
    EXPECT_EQ(Names{L"TAB"}, entries[0].propertyNames);
}

TEST_F(ControlConditionMapTest, TakesRowsWhileOtherThreadsReadIt) {
    ControlConditionMap& map = ControlConditionMap::Instance();
    map.Clear();
    constexpr int kKeys = 50;
    constexpr int kRowsPerKey = 20;
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        // r is captured by value because the loop variable changes and ends while the thread runs.
        // It also gives each reader a different first key.
        readers.emplace_back([&, r] {
            int key = r;
            while (!done) {
                const std::wstring name = L"Page" + std::to_wstring(key++ % kKeys);
                // A reader may find anything from 0 to 20 rows for a key, depending on the
                // writer's progress. Only a row with the wrong action or without exactly one
                // property name counts as bad.
                for (const ControlConditionEntry& entry : map.Find(ControlConditionMap::MakeKey(L"T", name))) {
                    if (entry.action != L"Show" || entry.propertyNames.size() != 1)
                        ++badReads;
                }
                ++reads;
            }
        });
    }
    // Going through all keys once per row lets every list grow during the whole run, so the 1000
    // additions keep touching keys the readers are asking for.
    for (int row = 0; row < kRowsPerKey; ++row) {
        for (int key = 0; key < kKeys; ++key)
            AddControlConditionRow(L"T", L"Page" + std::to_wstring(key), L"Show",
                                   L"TAB" + std::to_wstring(row) + L"=1");
    }
    // Has to be set before the joins, or the readers would loop forever. The checks wait until
    // after them, because destroying a thread that was not joined ends the process.
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(0, badReads.load());
    // Without a completed read, the count of bad reads would prove nothing.
    EXPECT_GT(reads.load(), 0);
    // GetSize counts keys, not rows: 50 here, with 20 rows under each.
    EXPECT_EQ(static_cast<size_t>(kKeys), map.GetSize());
    EXPECT_EQ(static_cast<size_t>(kRowsPerKey), map.Find(L"T#Page7").size());
    map.Clear();
}
