#include "stubs/setup/nativeui/ResetDefaultButtons.h"

#include "stubs/setup/nativeui/NativeControl.h"

void ResetDefaultButtons(NativeControl* control) {
    if (!control)
        return;
    NativeControl* first = control->GetNext();
    // Stopping at the first one visited too ends a ring that does not lead
    // back to control.
    for (NativeControl* current = first; current && current != control;) {
        current->RemoveDefault();
        current = current->GetNext();
        if (current == first)
            break;
    }
}
