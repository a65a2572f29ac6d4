#pragma once
// Mapping attribute "Text": hands every event to the control's
// OnMappedEvent (by default the control shows Arg1 as its text).
#include "stubs/setup/eventsystem/EventSubscriber.h"

class NativeControl;

class TextControlEventHandler : public EventSubscriber {
public:
    // control is not owned.
    explicit TextControlEventHandler(NativeControl* control) : control_(control) {}

    // True.
    bool OnEvent(const Event& event) override;
    void Unsubscribe(EventDispatcher*) override {}
    void Subscribe(EventDispatcher*) override {}
    std::wstring GetName() const override { return L"TextControlEventHandler"; }

private:
    NativeControl* control_;
};
