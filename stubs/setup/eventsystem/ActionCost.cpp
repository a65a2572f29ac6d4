/*
 * Decides which table rows an action cost counts and how much each adds. FromPackageRow turns a
 * row of text into an ActionCost, StateCounts judges the installer states of a row, and
 * ColumnUnits judges or sums its column value. FindActionCosts picks the rows that apply to an
 * action name.
 */
#include "stubs/setup/eventsystem/ActionCost.h"

#include <windows.h>
#include <msi.h>

namespace {

// The order must match the indexes in FromPackageRow; a column moved here alone would land in the
// wrong field.
const wchar_t* const kPackageColumns[] = {
    L"ActionName",      L"ActionUnit",  L"ActionCountTable", L"ActionCountFlags",
    L"TableFeatColumn", L"TableColumn", L"TableColumnValue", nullptr,
};

bool IsInstalledHere(int installed) { return installed == INSTALLSTATE_LOCAL || installed == INSTALLSTATE_SOURCE; }

}  // namespace

const wchar_t* const* ActionCost::GetPackageColumns() { return kPackageColumns; }

ActionCost ActionCost::FromPackageRow(const std::vector<std::wstring>& values) {
    auto value = [&values](size_t index) { return index < values.size() ? values[index] : std::wstring(); };
    ActionCost cost;
    cost.ActionName = value(0);
    cost.ActionUnit = value(1);
    cost.ActionCountTable = value(2);
    cost.ActionCountFlags = ActionUnitParser::ReadInteger(value(3));
    cost.TableFeatColumn = value(4);
    cost.TableColumn = value(5);
    cost.TableColumnValue = value(6);
    return cost;
}

bool ActionCost::StateCounts(int installed, int action) const {
    if (HasFlag(kCountRemovals))
        return (action == INSTALLSTATE_ABSENT || action == INSTALLSTATE_ADVERTISED) && IsInstalledHere(installed);
    // A default action keeps what is there, so it counts only if installed: (3, 5) counts, (2, 5)
    // does not.
    return action == INSTALLSTATE_LOCAL || action == INSTALLSTATE_SOURCE ||
           (action == INSTALLSTATE_DEFAULT && IsInstalledHere(installed));
}

int64_t ActionCost::ColumnUnits(const std::wstring& columnValue) const {
    if (TableColumn.empty())
        return 1;
    // Returns before the test, so kContainsValue and kInvertTest have no effect on a summed
    // column.
    if (HasFlag(kSumColumn))
        return ActionUnitParser::ReadInteger(columnValue);
    bool holds = HasFlag(kContainsValue) ? columnValue.find(TableColumnValue) != std::wstring::npos
                                         : columnValue == TableColumnValue;
    if (HasFlag(kInvertTest))
        holds = !holds;
    return holds ? 1 : 0;
}

void AddActionCost(ActionCostMap& map, ActionCost cost) {
    // A multimap inserts an equal key after the ones it holds (C++11 on).
    std::wstring name = cost.ActionName;
    // The key is a copy, so the stored cost keeps its own ActionName.
    map.emplace(std::move(name), std::move(cost));
}

ActionCostRange FindActionCosts(const ActionCostMap& package, const ActionCostMap& builtIn,
                                const std::wstring& name) {
    // The iterators point into one of the two maps, which must outlive the result.
    ActionCostRange rows = package.equal_range(name);
    if (rows.first != rows.second)
        return rows;
    return builtIn.equal_range(name);
}
