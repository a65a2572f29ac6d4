#include "stubs/setup/eventsystem/EventHandlerPairs.h"

#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"

EventHandlerPairs::~EventHandlerPairs() { Release(); }

EventSubscriber* EventHandlerPairs::Adopt(std::unique_ptr<EventSubscriber> handler) {
    handlers_.push_back(std::move(handler));
    return handlers_.back().get();
}

void EventHandlerPairs::Subscribe(EventDispatcher* dispatcher, EventId id, EventSubscriber* handler) {
    if (!dispatcher || !handler)
        return;
    dispatcher_ = dispatcher;
    // The pair is noted first: should subscribing fail, Release still
    // removes whatever the dispatcher took.
    pairs_.emplace_back(id, handler);
    dispatcher->Subscribe(id, handler);
}

void EventHandlerPairs::Release() {
    if (dispatcher_) {
        for (const Pair& pair : pairs_)
            dispatcher_->Unsubscribe(pair.first, pair.second);
    }
    pairs_.clear();
    // Every handler is held once, whatever number of pairs name it.
    handlers_.clear();
    dispatcher_ = nullptr;
}
