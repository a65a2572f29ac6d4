#pragma once
// Any mapping attribute without a handler of its own: takes the event and
// does nothing.
#include "stubs/setup/eventsystem/EventSubscriber.h"

class DefaultEventHandler : public EventSubscriber {
public:
    // True.
    bool OnEvent(const Event& event) override { return true; }
    void Unsubscribe(EventDispatcher*) override {}
    void Subscribe(EventDispatcher*) override {}
    std::wstring GetName() const override { return L"DefaultEventHandler"; }
};
