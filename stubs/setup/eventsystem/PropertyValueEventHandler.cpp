/*
 * Republishes an event as SetProperty for the control's property; with a null dispatcher or
 * control nothing is published.
 */
#include "stubs/setup/eventsystem/PropertyValueEventHandler.h"

#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/nativeui/NativeControl.h"

bool PropertyValueEventHandler::OnEvent(const Event& event) {
    if (dispatcher_ && control_)
        dispatcher_->Publish(Event(EventIds::SetProperty, control_->GetPropertyName(), event.Arg1));
    return true;
}
