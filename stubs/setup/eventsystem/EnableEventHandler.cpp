/*
 * Switches a control by an event's text; "true" or empty text disables it.
 */
#include "stubs/setup/eventsystem/EnableEventHandler.h"

#include "stubs/setup/nativeui/NativeControl.h"

bool EnableEventHandler::OnEvent(const Event& event) {
    if (control_)
        control_->Enable(event.Arg1 == L"True");
    return true;
}
