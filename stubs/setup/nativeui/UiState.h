#pragma once
// The process-wide state that controls and event handlers consult during one
// run of the native UI. The bridge sets it on the installer thread before the
// UI thread starts (SetUiState first, then the loaders, which set the two
// flags) and clears it when the run ends; in between it is only read, so it
// takes no lock. The condition and mapping rows themselves live in
// ControlConditionMap and EventMappingMap.
class EventDispatcher;
class MsiDbSupport;

struct UiState {
    // The run's dispatcher and database support, which the condition and
    // mapping handlers work with.
    EventDispatcher* dispatcher = nullptr;
    MsiDbSupport* dbSupport = nullptr;
    // Set by LoadControlConditions when the ControlCondition table gave
    // rows: only then do controls apply conditions and subscribe to property
    // changes.
    bool hasControlConditions = false;
    // Set by LoadEventMappings when either event-mapping table gave rows.
    bool hasEventMappings = false;
    // What the Binary file cache reads through.
    MsiDbSupport* binaryDbSupport = nullptr;
};

// The state of the current run; all empty outside a run.
const UiState& GetUiState();
// Replaces the whole state, flags included; before the loaders run.
void SetUiState(const UiState& state);
// Empties the state at the end of the run, after the UI thread has ended.
void ClearUiState();
// The loaders' flags; each loader clears its own first.
void SetControlConditionsFlag(bool on);
void SetEventMappingsFlag(bool on);
