#pragma once
// One row of action costs: what an action costs per counted row of an
// installer table (or, with a "." in its unit, as a fraction of the execute
// phase) and which rows of that table count. The built-in rows are in
// ActionCostTable; a package adds or replaces rows through its table
// "TwGlobalProgress". Several rows may carry one name: all of them apply, in
// table order.
#include "stubs/setup/eventsystem/ActionUnitParser.h"
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ActionCost {
    // ActionCountFlags bits.
    enum : int64_t {
        kCountRemovals = 1,     // rows count when their feature or component goes away
        kComponentColumn = 2,   // TableFeatColumn holds component keys, not feature names
        kNoEstimateEffect = 4,  // carried by some rows; the estimate ignores it
        kSumColumn = 8,         // TableColumn holds numbers: their sum, divided by 1024
        kContainsValue = 16,    // TableColumn's test: contains TableColumnValue instead of equals it
        kInvertTest = 32,       // TableColumn's test is inverted
    };

    std::wstring ActionName;
    std::wstring ActionUnit;        // decimal text, see ActionUnitParser
    std::wstring ActionCountTable;  // empty: the count is 1
    int64_t ActionCountFlags = 0;
    std::wstring TableFeatColumn;   // a feature (or component) column of the count table, or empty
    std::wstring TableColumn;       // the column tested or summed, or empty
    std::wstring TableColumnValue;

    // The package's table of cost rows.
    static constexpr const wchar_t* kPackageTable = L"TwGlobalProgress";
    // Its columns in field order, null-ended, as MsiDbSupport::ReadTable takes them.
    static const wchar_t* const* GetPackageColumns();
    // A row read with GetPackageColumns: the values in that order, missing
    // ones empty, extra ones ignored; ActionCountFlags read by
    // ActionUnitParser::ReadInteger (text that is no number gives 0).
    static ActionCost FromPackageRow(const std::vector<std::wstring>& values);

    bool HasFlag(int64_t flag) const { return (ActionCountFlags & flag) != 0; }
    ActionUnitParser::Unit GetUnit() const { return ActionUnitParser::Parse(ActionUnit); }

    // Whether a row whose feature (or component, kComponentColumn) has these
    // installer states counts. With kCountRemovals: the action state is
    // absent (2) or advertised (1) while installed local (3) or source (4).
    // Otherwise: the action state is local or source, or default (5) while
    // installed local or source.
    bool StateCounts(int installed, int action) const;

    // What one counted row adds for its TableColumn value: 1 when TableColumn
    // is empty; with kSumColumn the value as a signed decimal integer
    // (ActionUnitParser::ReadInteger); otherwise 1 when the test holds, else
    // 0: equals TableColumnValue exactly (case-sensitive), or contains it with
    // kContainsValue (an empty TableColumnValue is contained in every text);
    // kInvertTest inverts the result.
    int64_t ColumnUnits(const std::wstring& columnValue) const;
};

// Cost rows keyed by ActionName (exact comparison); rows of one name keep the
// order in which they were added.
using ActionCostMap = std::multimap<std::wstring, ActionCost>;
using ActionCostRange = std::pair<ActionCostMap::const_iterator, ActionCostMap::const_iterator>;

// Adds the row after every row of its name already in the map.
void AddActionCost(ActionCostMap& map, ActionCost cost);

// The rows named name: the package's when it has any (they replace every
// built-in row of that name), else the built-in ones; an empty range when
// neither map has that name.
ActionCostRange FindActionCosts(const ActionCostMap& package, const ActionCostMap& builtIn,
                                const std::wstring& name);
