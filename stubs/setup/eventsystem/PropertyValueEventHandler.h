#pragma once
// Mapping attribute "PropertyValue": sets the control's property to the
// event's Arg1 by publishing SetProperty (Arg1 the property name, Arg2 the
// value).
#include "stubs/setup/eventsystem/EventSubscriber.h"

class NativeControl;

class PropertyValueEventHandler : public EventSubscriber {
public:
    // Neither is owned.
    PropertyValueEventHandler(EventDispatcher* dispatcher, NativeControl* control)
        : dispatcher_(dispatcher), control_(control) {}

    // True.
    bool OnEvent(const Event& event) override;
    void Unsubscribe(EventDispatcher*) override {}
    void Subscribe(EventDispatcher*) override {}
    std::wstring GetName() const override { return L"PropertyValueEventHandler"; }

private:
    EventDispatcher* dispatcher_;
    NativeControl* control_;
};
