#pragma once
// Mapping attribute "Enabled": enables the control when Arg1 is exactly
// "True", disables it otherwise.
#include "stubs/setup/eventsystem/EventSubscriber.h"

class NativeControl;

class EnableEventHandler : public EventSubscriber {
public:
    // control is not owned.
    explicit EnableEventHandler(NativeControl* control) : control_(control) {}

    // True.
    bool OnEvent(const Event& event) override;
    void Unsubscribe(EventDispatcher*) override {}
    void Subscribe(EventDispatcher*) override {}
    std::wstring GetName() const override { return L"EnableEventHandler"; }

private:
    NativeControl* control_;
};
