#pragma once
#include <windows.h>

// The current resource module: the one process-wide module from which the
// setup loads its strings, dialogs and icons. It is the executable until the
// UI language manager switches it to a language library.
HMODULE GetResourceModule();
// Sets the current resource module; null restores the executable.
void SetResourceModule(HMODULE module);
