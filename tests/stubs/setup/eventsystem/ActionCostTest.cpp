/*
 * Fixes the rules by which one cost row is read and applied. Unit text becomes either a count or a
 * fraction, a package row is filled from its columns in order, install states decide whether a
 * row's item counts, and the flags decide whether a column value is tested or summed. The last
 * test puts rows into two maps and checks which of them answers a lookup by name. Most tests are
 * tables of cases in which each line shows one rule, so a new rule is best added as a new line.
 */
#include "stubs/setup/eventsystem/ActionCost.h"
#include "stubs/setup/eventsystem/ActionCostTable.h"
#include "stubs/setup/eventsystem/ActionUnitParser.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <limits>

namespace {

// The limits at which too long numbers stop, instead of wrapping round to the other sign.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Builds a row from just the fields a test needs. The count table and the feature column are not
// set and stay empty, which the lookup test relies on to tell such a row from a built-in one.
ActionCost MakeRow(const wchar_t* name, const wchar_t* unit, int64_t flags = 0, const wchar_t* column = L"",
                   const wchar_t* columnValue = L"") {
    ActionCost cost;
    cost.ActionName = name;
    cost.ActionUnit = unit;
    cost.ActionCountFlags = flags;
    cost.TableColumn = column;
    cost.TableColumnValue = columnValue;
    return cost;
}

}  // namespace

TEST(ActionCostTest, UnitTextsGiveCountsOrFractions) {
    const struct {
        const wchar_t* text;
        bool isFraction;
        int64_t count;
        double fraction;
    } kCases[] = {
        {L"7", false, 7, 0},               // 7 units per counted row
        {L".7", true, 0, 0.7},             // 0.7 of the execute phase
        {L"1.7", true, 0, 0.7},            // digits before the "." are ignored
        {L".25", true, 0, 0.25},
        {L"0.05", true, 0, 0.05},          // leading zeros count as digits of the power
        {L".5x9", true, 0, 0.5},           // digits up to the first other character
        {L"1.2.3", true, 0, 0.2},          // the first "." decides
        {L".", true, 0, 0},                // no digits
        {L".x5", true, 0, 0},
        {L".-5", true, 0, 0},              // no sign after the "."
        {L"abc.", true, 0, 0},
        {L"12abc", false, 12, 0},          // leading digits only
        {L"1e3", false, 1, 0},
        {L"10 000", false, 10, 0},
        {L"", false, 0, 0},
        {L"abc", false, 0, 0},
        {L" \t42", false, 42, 0},          // blanks before the number
        {L"+8", false, 8, 0},
        {L"-5", false, -5, 0},
        {L"--5", false, 0, 0},
        {L"\x0663", false, 0, 0},          // ARABIC-INDIC DIGIT THREE: no locale digits
        {L"9223372036854775807", false, kMax, 0},
        {L"9223372036854775808", false, kMax, 0},      // saturates instead of wrapping
        {L"99999999999999999999999", false, kMax, 0},
        {L"-9223372036854775808", false, kMin, 0},
        {L"-99999999999999999999999", false, kMin, 0},
        {L".1234567890123456789", true, 0, 0.123456789012345},  // digits past the 15th left out
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "unit \"" << c.text << "\"");
        const ActionUnitParser::Unit unit = ActionUnitParser::Parse(c.text);
        EXPECT_EQ(c.isFraction, unit.isFraction);
        // IsFraction must agree with Parse on every text, since callers can ask either one.
        EXPECT_EQ(c.isFraction, ActionUnitParser::IsFraction(c.text));
        EXPECT_EQ(c.count, unit.count);
        // The comparison allows for the last bits of a double, while the counts above must match
        // exactly.
        EXPECT_DOUBLE_EQ(c.fraction, unit.fraction);
        // A row's own GetUnit has to reach the same decision from its ActionUnit text.
        EXPECT_EQ(unit.isFraction, MakeRow(L"A", c.text).GetUnit().isFraction);
    }
}

TEST(ActionCostTest, HugeUnitTextsGiveALimitNotACrash) {
    // Far more digits than any integer type holds, so both the limits and the handling of long
    // text are exercised.
    const std::wstring nines(100000, L'9');
    EXPECT_EQ(kMax, ActionUnitParser::ReadInteger(nines));
    EXPECT_EQ(kMin, ActionUnitParser::ReadInteger(L"-" + nines));
    const double fraction = ActionUnitParser::ReadFraction(L"." + nines);
    // Cut at 15 digits the value is 0.999999999999999, which a double still keeps below 1. All
    // hundred thousand nines would round to 1.0, a share of the whole.
    EXPECT_GT(fraction, 0.999999999);
    EXPECT_LT(fraction, 1.0);
    // Past 15 digits a tiny fraction is 0, so it records no share at all.
    EXPECT_EQ(0.0, ActionUnitParser::ReadFraction(L"." + std::wstring(15, L'0') + L"5"));
    EXPECT_EQ(0.0, ActionUnitParser::ReadFraction(L"25"));  // no "."
}

TEST(ActionCostTest, PackageRowsReadInColumnOrder) {
    const wchar_t* const* columns = ActionCost::GetPackageColumns();
    const wchar_t* const kExpected[] = {L"ActionName",      L"ActionUnit",  L"ActionCountTable", L"ActionCountFlags",
                                        L"TableFeatColumn", L"TableColumn", L"TableColumnValue"};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_STREQ(kExpected[i], columns[i]);
    // The list is ended by a null after the seven names, so a caller can walk it without knowing
    // its length.
    EXPECT_EQ(nullptr, columns[7]);
    EXPECT_STREQ(L"TwGlobalProgress", ActionCost::kPackageTable);

    // Values are matched to fields by position alone. The eighth value has no field and is
    // ignored.
    const ActionCost full = ActionCost::FromPackageRow(
        {L"InstallFiles", L"5", L"File", L"10", L"Component_", L"FileSize", L"x", L"extra"});
    EXPECT_EQ(L"InstallFiles", full.ActionName);
    EXPECT_EQ(L"5", full.ActionUnit);
    EXPECT_EQ(L"File", full.ActionCountTable);
    EXPECT_EQ(10, full.ActionCountFlags);
    EXPECT_EQ(L"Component_", full.TableFeatColumn);
    EXPECT_EQ(L"FileSize", full.TableColumn);
    EXPECT_EQ(L"x", full.TableColumnValue);

    // A row that ends early leaves the remaining fields empty, and an empty row gives an empty
    // name instead of failing.
    const ActionCost shortRow = ActionCost::FromPackageRow({L"Custom", L".25", L"", L"bad"});
    EXPECT_EQ(L"Custom", shortRow.ActionName);
    EXPECT_EQ(0, shortRow.ActionCountFlags);  // no number: no flags
    EXPECT_TRUE(shortRow.TableFeatColumn.empty());
    EXPECT_TRUE(shortRow.TableColumnValue.empty());
    EXPECT_TRUE(ActionCost::FromPackageRow({}).ActionName.empty());
}

// For an install row, local and source actions count in each case here, while the default action
// counts only if the item is already installed locally or from source. For a removal row, the item
// must be installed that way and become absent or advertised. An unknown action counts for
// neither, and no case counts for both.
TEST(ActionCostTest, InstallStatesCountForInstallOrRemoval) {
    const int kAbsent = INSTALLSTATE_ABSENT, kAdvertised = INSTALLSTATE_ADVERTISED, kLocal = INSTALLSTATE_LOCAL,
              kSource = INSTALLSTATE_SOURCE, kDefault = INSTALLSTATE_DEFAULT, kUnknown = INSTALLSTATE_UNKNOWN;
    const struct {
        int installed;
        int action;
        bool installCounts;  // flags 0
        bool removalCounts;  // flag 1
    } kCases[] = {
        {kAbsent, kLocal, true, false},      {kAbsent, kSource, true, false},
        {kLocal, kLocal, true, false},       {kLocal, kDefault, true, false},
        {kSource, kDefault, true, false},    {kAbsent, kDefault, false, false},
        {kAdvertised, kDefault, false, false}, {kLocal, kAbsent, false, true},
        {kSource, kAbsent, false, true},     {kLocal, kAdvertised, false, true},
        {kAbsent, kAbsent, false, false},    {kAdvertised, kAbsent, false, false},
        {kLocal, kUnknown, false, false},    {kUnknown, kUnknown, false, false},
    };
    // Both rows carry kComponentColumn, which must not influence the answer; the difference comes
    // from kCountRemovals alone.
    const ActionCost install = MakeRow(L"CreateShortcuts", L"12000", ActionCost::kComponentColumn);
    const ActionCost removal =
        MakeRow(L"RemoveShortcuts", L"120000", ActionCost::kCountRemovals | ActionCost::kComponentColumn);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "installed " << c.installed << ", action " << c.action);
        EXPECT_EQ(c.installCounts, install.StateCounts(c.installed, c.action));
        EXPECT_EQ(c.removalCounts, removal.StateCounts(c.installed, c.action));
    }
}

TEST(ActionCostTest, ColumnValuesAreTestedOrSummedByFlags) {
    // Flag 8 reads the value as a number, and the other cases give 1 or 0. Flag 16 turns "equals"
    // into "contains", and flag 32 turns the answer round. For example, 52 is 4 + 16 + 32: "xpz"
    // contains "p", which is inverted to 0, while an empty value lacks it and gives 1.
    const struct {
        int64_t flags;
        const wchar_t* column;
        const wchar_t* wanted;
        const wchar_t* value;
        int64_t units;
    } kCases[] = {
        {0, L"", L"", L"anything", 1},       // no column: every counted row is 1
        {10, L"FileSize", L"", L"2048", 2048},  // summed numbers
        {8, L"PatchSize", L"", L"-3", -3},
        {8, L"PatchSize", L"", L"12kB", 12},
        {8, L"PatchSize", L"", L"", 0},
        {4, L"Location", L"1", L"1", 1},     // equals, exactly
        {4, L"Location", L"1", L"0", 0},
        {4, L"Location", L"1", L"10", 0},
        {4, L"Location", L"1", L"", 0},
        {0, L"Options", L"p", L"P", 0},      // case-sensitive
        {20, L"Options", L"p", L"xpz", 1},   // contains
        {20, L"Options", L"p", L"xyz", 0},
        {20, L"Options", L"", L"xyz", 1},    // an empty text is in every text
        {52, L"Options", L"p", L"xpz", 0},   // contains, inverted
        {52, L"Options", L"p", L"", 1},
        {32, L"Options", L"p", L"p", 0},     // equals, inverted
        {32, L"Options", L"p", L"q", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", value \"" << c.value << "\"");
        // MakeRow passes the flags, the column and the wanted text; the unit "1" plays no part in
        // the result.
        EXPECT_EQ(c.units, MakeRow(L"A", L"1", c.flags, c.column, c.wanted).ColumnUnits(c.value));
    }
}

TEST(ActionCostTest, PackageRowsReplaceBuiltInRowsOfTheirName) {
    ActionCostMap builtIn;
    ActionCostTable::CopyTo(builtIn);
    ActionCostMap package;
    // This name also exists in the built-in table, with a File count table; the new row has none,
    // so the lookup below can tell them apart.
    AddActionCost(package, MakeRow(L"InstallFiles", L"7"));
    // Pseudo actions follow the same rule, so a package can change the default cost from the
    // built-in 10000 to 500.
    AddActionCost(package, MakeRow(L"TW_DefaultActionCost", L"500"));
    AddActionCost(package, MakeRow(L"MyAction", L".25"));
    AddActionCost(package, MakeRow(L"MyAction", L"3"));

    // The package's one InstallFiles row stands for the built-in one entirely.
    ActionCostRange rows = FindActionCosts(package, builtIn, L"InstallFiles");
    ASSERT_EQ(1, std::distance(rows.first, rows.second));
    EXPECT_EQ(7, rows.first->second.GetUnit().count);
    EXPECT_TRUE(rows.first->second.ActionCountTable.empty());

    rows = FindActionCosts(package, builtIn, ActionCostTable::kDefaultActionCost);
    // One row, not two: the package's rows replace the built-in rows of that name and are not
    // merged with them.
    ASSERT_EQ(1, std::distance(rows.first, rows.second));
    EXPECT_EQ(500, ActionUnitParser::ReadInteger(rows.first->second.ActionUnit));

    // Rows the built-in table does not know add costs, in the order added.
    rows = FindActionCosts(package, builtIn, L"MyAction");
    // Both rows must come back, because one action may have a fraction and a count at the same
    // time.
    ASSERT_EQ(2, std::distance(rows.first, rows.second));
    EXPECT_EQ(L".25", rows.first->second.ActionUnit);
    EXPECT_EQ(L"3", std::next(rows.first)->second.ActionUnit);

    // Names the package leaves out come from the built-in rows.
    rows = FindActionCosts(package, builtIn, L"FileCost");
    ASSERT_EQ(1, std::distance(rows.first, rows.second));
    EXPECT_EQ(L"20", rows.first->second.ActionUnit);
    EXPECT_EQ(L"File", rows.first->second.ActionCountTable);

    // Exact names only; an unknown name has no rows (it costs the default).
    rows = FindActionCosts(package, builtIn, L"installfiles");
    EXPECT_EQ(rows.first, rows.second);
    rows = FindActionCosts(ActionCostMap(), ActionCostMap(), L"InstallFiles");
    EXPECT_EQ(rows.first, rows.second);
}
