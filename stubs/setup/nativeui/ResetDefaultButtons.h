#pragma once
// Takes the default-button look from every other control of a tab-order ring.
class NativeControl;

// Calls RemoveDefault on each control of the ring after control (following
// GetNext) until the walk comes back to control or to the first control it
// visited; control itself is not touched. A ring of one, or a control
// without next, calls nothing.
void ResetDefaultButtons(NativeControl* control);
