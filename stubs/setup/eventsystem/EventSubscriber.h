#pragma once
// The interface of every receiver of published events. Each subscriber class
// has a constant id list ended by 0; Subscribe and Unsubscribe walk it.
#include "stubs/setup/eventsystem/Event.h"
#include <string>

class EventDispatcher;

class EventSubscriber {
public:
    virtual ~EventSubscriber() = default;
    // True when the subscriber handled the event. Runs on the publishing thread.
    virtual bool OnEvent(const Event& event) = 0;
    // Removes / adds this object for each id of its list; a null dispatcher does nothing.
    virtual void Unsubscribe(EventDispatcher* dispatcher);
    virtual void Subscribe(EventDispatcher* dispatcher);
    // The fixed class name ("MsiEventHandler", ...).
    virtual std::wstring GetName() const = 0;

protected:
    // The zero-ended id list that Subscribe and Unsubscribe walk; the default
    // is an empty list.
    virtual const EventId* GetEventIds() const;
};
