#pragma once
// The (event id, handler) pairs a control subscribed for its event mappings,
// with the handlers they name. The list owns the handlers: Release removes
// every pair from the dispatcher it was subscribed with, then deletes each
// distinct handler once; a second Release finds nothing to do. A list
// destroyed with pairs left releases them first, so no dispatcher keeps a
// deleted handler.
#include "stubs/setup/eventsystem/EventId.h"
#include <memory>
#include <utility>
#include <vector>

class EventDispatcher;
class EventSubscriber;

class EventHandlerPairs {
public:
    using Pair = std::pair<EventId, EventSubscriber*>;

    EventHandlerPairs() = default;
    ~EventHandlerPairs();
    EventHandlerPairs(const EventHandlerPairs&) = delete;
    EventHandlerPairs& operator=(const EventHandlerPairs&) = delete;

    // Takes ownership of the handler and returns it.
    EventSubscriber* Adopt(std::unique_ptr<EventSubscriber> handler);
    // Subscribes the handler (adopted before) for the id and appends the pair.
    // All pairs of one list use one dispatcher, which must outlive them.
    void Subscribe(EventDispatcher* dispatcher, EventId id, EventSubscriber* handler);
    // Unsubscribes every pair in list order, then deletes the handlers and
    // empties the list.
    void Release();

    const std::vector<Pair>& GetPairs() const { return pairs_; }
    size_t GetHandlerCount() const { return handlers_.size(); }

private:
    EventDispatcher* dispatcher_ = nullptr;
    std::vector<Pair> pairs_;
    std::vector<std::unique_ptr<EventSubscriber>> handlers_;
};
