/*
 * Passes each event unchanged to the control, if there is one.
 */
#include "stubs/setup/eventsystem/TextControlEventHandler.h"

#include "stubs/setup/nativeui/NativeControl.h"

bool TextControlEventHandler::OnEvent(const Event& event) {
    if (control_)
        control_->OnMappedEvent(event);
    return true;
}
