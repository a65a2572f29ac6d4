/*
 * Sets one native control's visibility from the event's text; a null control is ignored.
 */
#include "stubs/setup/eventsystem/VisibleEventHandler.h"

#include "stubs/setup/nativeui/NativeControl.h"

bool VisibleEventHandler::OnEvent(const Event& event) {
    if (control_ && !control_->StaysHidden())
        control_->Show(event.Arg1 == L"True");
    return true;
}
