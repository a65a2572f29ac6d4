#pragma once
// Loading and extending the process-wide control conditions
// (ControlConditionMap) and their flag (UiState::hasControlConditions).
#include <string>

class MsiDbSupport;

// Empties the map and clears the flag, then reads ControlCondition (Dialog_,
// Control_, Action, Condition). Only when that table gave rows are
// TW_ControlConditionEx's rows added and the flag set: without standard rows
// no control applies conditions. Runs once per run, before the UI thread.
void LoadControlConditions(MsiDbSupport* dbSupport);

// Adds one row to the map as the table reader does (the tab host's made-up
// rows for its pages).
void AddControlConditionRow(const std::wstring& dialog, const std::wstring& control, const std::wstring& action,
                            const std::wstring& condition);

// Narrows the control's "Show" entries: each condition becomes
// "(" + old + ") AND ( " + condition + ")" and gains the condition's property
// names. A control without a "Show" entry gets the row as a new entry when
// add is set, else nothing changes. action is not looked at.
void AddShowCondition(const std::wstring& dialog, const std::wstring& control, const std::wstring& action,
                      const std::wstring& condition, bool add);
