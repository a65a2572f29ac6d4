/*
 * Pins down the built-in cost data: the 81 rows by position and content, the map the rows are
 * copied into, the four pseudo actions and the separate fixed-cost list for removals. Two kinds of
 * check work together: sampled rows are compared field by field, while totals over the whole table
 * notice changes in the other rows. A wanted change to the table therefore means bringing the
 * sample, the unit sum, the flag counts and the fractions into line together. Row order matters as
 * well, because rows that share a name are read back in the order they were copied.
 */
#include "stubs/setup/eventsystem/ActionCostTable.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// One sampled row with the values its seven fields must have. The sample includes the rows with
// unusual flags or a column test, where a slip is easiest to make.
struct ExpectedRow {
    size_t number;  // 1-based, as the table is listed
    const wchar_t* name;
    const wchar_t* unit;
    const wchar_t* countTable;
    int64_t flags;
    const wchar_t* featColumn;
    const wchar_t* column;
    const wchar_t* columnValue;
};

}  // namespace

TEST(ActionCostTableTest, RowsAreTheBuiltInTableInOrder) {
    const std::vector<ActionCost> rows = ActionCostTable::GetRows();
    // Stops the test on a wrong row count, because the loop below indexes up to rows[80] without
    // checking again.
    ASSERT_EQ(81u, rows.size());

    const ExpectedRow kRows[] = {
        {1, L"RemoveExistingProducts", L".7", L"", 0, L"", L"", L""},
        {8, L"MsiUnpublishAssemblies", L"30000", L"Feature_", 0, L"", L"", L""},
        {9, L"UnpublishComponents", L"3000", L"PublishComponent", 3, L"Component_", L"", L""},
        {11, L"StopServices", L"15000", L"ServiceControl", 3, L"Component_", L"", L""},
        {12, L"StopServices", L"15000", L"ServiceControl", 2, L"Component_", L"", L""},
        {22, L"UnregisterExtensionInfo", L"3000", L"Extension", 1, L"Feature_", L"", L""},
        {35, L"InstallFiles", L"10", L"File", 10, L"Component_", L"FileSize", L""},
        {36, L"PatchFiles", L"100", L"Patch", 8, L"", L"PatchSize", L""},
        {46, L"WriteEnvironmentStrings", L"3000000", L"Environment", 2, L"Component_", L"", L""},
        {54, L"InstallServices", L"1500000", L"ServiceInstall", 2, L"Component_", L"", L""},
        {58, L"MsiPublishAssemblies", L"30000", L"MsiAssembly", 0, L"Feature_", L"", L""},
        {60, L"InstallInitialize", L"200000", L"", 0, L"", L"", L""},
        {61, L"InstallFinalize", L"100000", L"", 0, L"", L"", L""},
        {62, L"TW_DownloadPrereq", L".5", L"TW_PreRequisite", 4, L"Feature_", L"Location", L"1"},
        {63, L"TW_ExtractPrereq", L".3", L"TW_PreRequisite", 4, L"Feature_", L"Location", L"0"},
        {64, L"TW_InstallPrerequisite", L".8", L"TW_PreRequisite", 52, L"Feature_", L"Options", L"p"},
        {65, L"TW_InstallPostPrerequisite", L".8", L"TW_PreRequisite", 20, L"Feature_", L"Options", L"p"},
        {71, L"TW_UninstallTasks", L"2000", L"1", 0, L"", L"", L""},
        {78, L"TW_XmlUninstall", L"1500", L"TW_XmlAttribute", 1, L"", L"", L""},
        {79, L"TW_ChainProductsPseudo", L".8", L"", 0, L"", L"", L""},
        {80, L"TW_CountRowAction", L"10", L"", 0, L"", L"", L""},
        {81, L"TW_DefaultActionCost", L"10000", L"", 0, L"", L"", L""},
    };
    for (const ExpectedRow& e : kRows) {
        SCOPED_TRACE(testing::Message() << "row " << e.number);
        // Row numbers start at 1 and vector indices at 0, so row 81 is rows[80].
        const ActionCost& row = rows[e.number - 1];
        EXPECT_EQ(e.name, row.ActionName);
        EXPECT_EQ(e.unit, row.ActionUnit);
        EXPECT_EQ(e.countTable, row.ActionCountTable);
        EXPECT_EQ(e.flags, row.ActionCountFlags);
        EXPECT_EQ(e.featColumn, row.TableFeatColumn);
        EXPECT_EQ(e.column, row.TableColumn);
        EXPECT_EQ(e.columnValue, row.TableColumnValue);
    }

    // Whole-table sums catch a slip in any row the list above leaves out.
    int64_t unitSum = 0;
    std::map<int64_t, int> rowsByFlags;
    // Keyed by the 1-based row number, so a fraction that moves to a neighbouring row fails as
    // well.
    std::map<size_t, double> fractions;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i + 1);
        EXPECT_FALSE(rows[i].ActionName.empty());
        const ActionUnitParser::Unit unit = rows[i].GetUnit();
        // Fractions stay out of the sum: they are shares and cannot be added to units per counted
        // row.
        if (unit.isFraction) {
            fractions[i + 1] = unit.fraction;
        } else {
            // Positive units keep the sum meaningful: a negative one could cancel an error in
            // another row.
            EXPECT_GT(unit.count, 0);
            unitSum += unit.count;
        }
        ++rowsByFlags[rows[i].ActionCountFlags];
    }
    // The sum runs over the 75 rows that hold a count; the 6 fractions checked below make up the
    // 81.
    EXPECT_EQ(5414280, unitSum);
    // The counts add up to 81, so each row has one of these nine flag values. The larger ones are
    // combinations: 10 is 8 + 2, 20 is 4 + 16 and 52 is 4 + 16 + 32.
    const std::map<int64_t, int> kRowsByFlags = {{0, 34}, {1, 9}, {2, 19}, {3, 13}, {4, 2},
                                                 {8, 1},  {10, 1}, {20, 1}, {52, 1}};
    EXPECT_EQ(kRowsByFlags, rowsByFlags);
    const std::map<size_t, double> kFractions = {{1, 0.7}, {62, 0.5}, {63, 0.3}, {64, 0.8}, {65, 0.8}, {79, 0.8}};
    // Comparing the maps compares the doubles exactly, so the parser must give the same double as
    // the literal 0.7, not just a near one.
    EXPECT_EQ(kFractions, fractions);
}

TEST(ActionCostTableTest, CopyKeysRowsByNameInTableOrder) {
    ActionCostMap map;
    ActionCostTable::CopyTo(map);
    EXPECT_EQ(81u, map.size());

    const struct {
        const wchar_t* name;
        std::vector<std::wstring> countTables;  // in table order
    } kNames[] = {
        {L"StopServices", {L"ServiceControl", L"ServiceControl"}},
        {L"RemoveODBC", {L"ODBCDataSource", L"ODBCTranslator", L"ODBCDriver"}},
        {L"RemoveFiles", {L"File", L"RemoveFile"}},
        {L"TW_XmlInstall", {L"TW_XmlElement", L"TW_XmlAttribute"}},
        {L"InstallODBC", {L"ODBCDataSource", L"ODBCTranslator", L"ODBCDriver"}},
        {L"InstallFiles", {L"File"}},
        {L"ExecuteAction", {}},
    };
    for (const auto& n : kNames) {
        SCOPED_TRACE(testing::Message() << n.name);
        std::vector<std::wstring> countTables;
        // With an empty package map the lookup falls through to the built-in rows. ExecuteAction
        // has none there, so its expected list is empty.
        const ActionCostRange rows = FindActionCosts(ActionCostMap(), map, n.name);
        for (auto it = rows.first; it != rows.second; ++it)
            countTables.push_back(it->second.ActionCountTable);
        EXPECT_EQ(n.countTables, countTables);
    }
    // The two StopServices rows: removals (3) first, then installs (2).
    auto stop = map.equal_range(L"StopServices").first;
    EXPECT_EQ(3, stop->second.ActionCountFlags);
    // Rows of one name keep their insertion order in the map, so the next element is the
    // StopServices row copied second.
    EXPECT_EQ(2, std::next(stop)->second.ActionCountFlags);

    // Copying twice appends; a monitor copies into an empty map once.
    ActionCostTable::CopyTo(map);
    EXPECT_EQ(162u, map.size());
}

TEST(ActionCostTableTest, PseudoActionsAreInTheBuiltInTable) {
    ActionCostMap map;
    ActionCostTable::CopyTo(map);
    const struct {
        const wchar_t* name;
        const wchar_t* unit;
    } kPseudo[] = {
        {ActionCostTable::kCountRowAction, L"10"},
        {ActionCostTable::kDefaultActionCost, L"10000"},
        {ActionCostTable::kChainProductsPseudo, L".8"},
        {ActionCostTable::kRemoveExistingProducts, L".7"},
    };
    for (const auto& p : kPseudo) {
        SCOPED_TRACE(testing::Message() << p.name);
        // Exactly one row is required, so the find below cannot pick one of several.
        ASSERT_EQ(1u, map.count(p.name));
        EXPECT_EQ(p.unit, map.find(p.name)->second.ActionUnit);
    }
    EXPECT_STREQ(L"10", ActionCostTable::kFallbackCountRowUnit);
    // The fallback cost differs from the table: the TW_DefaultActionCost row says 10000, the
    // constant 100. The two must not be mixed up when either is changed.
    EXPECT_EQ(100, ActionCostTable::kFallbackDefaultCost);
}

TEST(ActionCostTableTest, RemovalListRunsSixtyNineActionsAtFixedCosts) {
    size_t count = 0;
    // The steps come as a plain array with its length in count, so each index used below has to
    // stay under count.
    const ActionCostTable::RemovalStep* steps = ActionCostTable::GetRemovalSteps(count);
    ASSERT_EQ(69u, count);
    EXPECT_STREQ(L"AppSearch", steps[0].actionName);
    EXPECT_STREQ(L"PublishProduct", steps[66].actionName);
    EXPECT_STREQ(L"InstallFinalize", steps[count - 1].actionName);

    // Every cost is 1 except these, at these places.
    const std::map<size_t, std::pair<std::wstring, uint64_t>> kHeavier = {
        {8, {L"CostInitialize", 20}},     {9, {L"FileCost", 20}},         {11, {L"CostFinalize", 20}},
        {14, {L"InstallValidate", 500}},  {15, {L"InstallInitialize", 20}}, {17, {L"ProcessComponents", 20}},
        {67, {L"InstallExecute", 1000}},  {68, {L"InstallFinalize", 100}},
    };
    uint64_t sum = 0;
    std::set<std::wstring> names;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        sum += steps[i].cost;
        EXPECT_TRUE(names.insert(steps[i].actionName).second);  // each action once
        const auto heavier = kHeavier.find(i);
        if (heavier != kHeavier.end()) {
            EXPECT_EQ(heavier->second.first, steps[i].actionName);
            EXPECT_EQ(heavier->second.second, steps[i].cost);
        } else {
            EXPECT_EQ(1u, steps[i].cost);
        }
    }
    // The eight heavier steps give 5 * 20 + 500 + 1000 + 100 = 1700, and the other 61 steps add 1
    // each, which makes 1761.
    EXPECT_EQ(1761u, sum);
}
