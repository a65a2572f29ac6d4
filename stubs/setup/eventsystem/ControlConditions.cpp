/*
 * Fills the shared condition map at the start of a run and extends it afterwards. Loading and the
 * added rows use the same reader, so their entries have the same form and property names are
 * collected in the same way.
 */
#include "stubs/setup/eventsystem/ControlConditions.h"

#include "stubs/setup/eventsystem/ControlConditionMap.h"
#include "stubs/setup/eventsystem/ControlConditionReader.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/UiState.h"

namespace {

// The order must match the positions OnRow reads: 0 dialog, 1 control, 2 action, 3 condition.
const wchar_t* const kColumns[] = {L"Dialog_", L"Control_", L"Action", L"Condition", nullptr};

}  // namespace

void LoadControlConditions(MsiDbSupport* dbSupport) {
    // A second run in the same process starts from nothing: the map and the
    // flag belong to one run.
    ControlConditionMap& map = ControlConditionMap::Instance();
    map.Clear();
    SetControlConditionsFlag(false);
    if (!dbSupport)
        return;

    // ReadTable answers true for a table without rows: count them ourselves.
    ControlConditionReader reader(map);
    dbSupport->ReadTable(L"ControlCondition", kColumns, nullptr, nullptr, &reader);
    if (reader.GetRowCount() == 0)
        return;
    // The same reader appends these rows, so for a control in both tables they come after the
    // standard ones.
    dbSupport->ReadTable(L"TW_ControlConditionEx", kColumns, nullptr, nullptr, &reader);
    // Set last, once both tables are in the map, because handlers take this flag as leave to apply
    // entries.
    SetControlConditionsFlag(true);
}

void AddControlConditionRow(const std::wstring& dialog, const std::wstring& control, const std::wstring& action,
                            const std::wstring& condition) {
    ControlConditionReader reader(ControlConditionMap::Instance());
    reader.OnRow({dialog, control, action, condition});
}

void AddShowCondition(const std::wstring& dialog, const std::wstring& control, const std::wstring& action,
                      const std::wstring& condition, bool add) {
    ControlConditionMap& map = ControlConditionMap::Instance();
    ControlConditionReader reader(map);
    const ControlConditionEntry row = reader.MakeEntry(action, condition);
    const std::wstring key = ControlConditionMap::MakeKey(dialog, control);
    // Combining runs whatever add says; a result of 1 or more means the condition now sits in
    // existing entries, so no second "Show" row is appended.
    if (map.CombineShowConditions(key, condition, row.propertyNames) == 0 && add)
        map.Append(key, row);
}
