#pragma once
// Mapping attribute "Visible": shows the control when Arg1 is exactly "True",
// hides it otherwise ("true" hides), unless the control stays hidden.
#include "stubs/setup/eventsystem/EventSubscriber.h"

class NativeControl;

class VisibleEventHandler : public EventSubscriber {
public:
    // control is not owned.
    explicit VisibleEventHandler(NativeControl* control) : control_(control) {}

    // True.
    bool OnEvent(const Event& event) override;
    void Unsubscribe(EventDispatcher*) override {}
    void Subscribe(EventDispatcher*) override {}
    std::wstring GetName() const override { return L"VisibleEventHandler"; }

private:
    NativeControl* control_;
};
