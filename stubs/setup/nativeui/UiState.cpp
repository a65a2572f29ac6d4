/*
 * Keeps one UiState by value for the process; its pointers are borrowed, so clearing drops them
 * without deleting anything.
 */
#include "stubs/setup/nativeui/UiState.h"

namespace {

UiState g_uiState;

}  // namespace

const UiState& GetUiState() { return g_uiState; }

void SetUiState(const UiState& state) { g_uiState = state; }

void ClearUiState() { g_uiState = UiState(); }

void SetControlConditionsFlag(bool on) { g_uiState.hasControlConditions = on; }

void SetEventMappingsFlag(bool on) { g_uiState.hasEventMappings = on; }
