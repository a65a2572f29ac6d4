#pragma once
// The thread start of the control-event publisher. Tests swap it
// (ScopedEventPublisherSeams) to refuse the start or to keep the thread's
// handle; it starts as StartThread (ThreadStartRoutine, with the
// structured-exception translator).
#include <windows.h>

#include "platform/core/ThreadStart.h"

struct EventPublisherSeams {
    // A running thread for routine(argument) whose handle the caller owns, or
    // null; on null the argument stays the caller's.
    HANDLE (*startThread)(ThreadRoutine routine, void* argument);
};

// The process-wide table.
EventPublisherSeams& GetEventPublisherSeams();
EventPublisherSeams RealEventPublisherSeams();

class ScopedEventPublisherSeams {
public:
    explicit ScopedEventPublisherSeams(const EventPublisherSeams& seams) : saved_(GetEventPublisherSeams()) {
        GetEventPublisherSeams() = seams;
    }
    ~ScopedEventPublisherSeams() { GetEventPublisherSeams() = saved_; }
    ScopedEventPublisherSeams(const ScopedEventPublisherSeams&) = delete;
    ScopedEventPublisherSeams& operator=(const ScopedEventPublisherSeams&) = delete;

private:
    EventPublisherSeams saved_;
};
