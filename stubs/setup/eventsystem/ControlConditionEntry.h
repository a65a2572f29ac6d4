#pragma once
// One ControlCondition (or TW_ControlConditionEx) row of a control.
#include <set>
#include <string>

struct ControlConditionEntry {
    // The row's Action as written ("Show", "Hide", ...; compared exactly).
    std::wstring action;
    // The row's Condition.
    std::wstring condition;
    // Every property the condition names without a "$", "?", "&", "!" or "%"
    // prefix, compared exactly: a change of one of them re-applies the entry.
    std::set<std::wstring> propertyNames;
};
