/*
 * Registers or removes a subscriber at the dispatcher under each id of its zero-ended list.
 */
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"

void EventSubscriber::Unsubscribe(EventDispatcher* dispatcher) {
    if (!dispatcher)
        return;
    for (const EventId* id = GetEventIds(); id && *id; ++id)
        dispatcher->Unsubscribe(*id, this);
}

void EventSubscriber::Subscribe(EventDispatcher* dispatcher) {
    if (!dispatcher)
        return;
    for (const EventId* id = GetEventIds(); id && *id; ++id)
        dispatcher->Subscribe(*id, this);
}

const EventId* EventSubscriber::GetEventIds() const {
    // The 0 is the end mark, so both loops stop before their first call.
    static const EventId none[] = {0};
    return none;
}
