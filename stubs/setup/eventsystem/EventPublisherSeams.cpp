/*
 * Keeps one process-wide table for the thread-start call, filled with StartThread on first use.
 */
#include "stubs/setup/eventsystem/EventPublisherSeams.h"

EventPublisherSeams RealEventPublisherSeams() { return EventPublisherSeams{&StartThread}; }

EventPublisherSeams& GetEventPublisherSeams() {
    static EventPublisherSeams seams = RealEventPublisherSeams();
    return seams;
}
