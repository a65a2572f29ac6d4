/*
 * Logs subscription changes on their way to the real dispatcher and, separately, collects
 * delivered events, so a test can check both who subscribed and what arrived.
 */
#pragma once
// A real dispatcher that also notes every subscription change, and a
// subscriber that records the events of chosen ids.
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

class RecordingDispatcher : public EventDispatcher {
public:
    using Subscription = std::pair<EventId, EventSubscriber*>;

    RecordingDispatcher() { LoadEventNames(); }

    void Subscribe(EventId id, EventSubscriber* subscriber) override {
        subscribed.emplace_back(id, subscriber);
        EventDispatcher::Subscribe(id, subscriber);
    }
    void Unsubscribe(EventId id, EventSubscriber* subscriber) override {
        unsubscribed.emplace_back(id, subscriber);
        EventDispatcher::Unsubscribe(id, subscriber);
    }
    // Searches the history of Subscribe calls, so it stays true after a matching Unsubscribe. Both
    // the id and the pointer must match.
    bool WasSubscribed(EventId id, EventSubscriber* subscriber) const {
        return std::find(subscribed.begin(), subscribed.end(), Subscription(id, subscriber)) != subscribed.end();
    }

    std::vector<Subscription> subscribed;
    std::vector<Subscription> unsubscribed;
};

class EventIdRecorder : public EventSubscriber {
public:
    // Subscribes for each id; answers answer (or what onEvent returns).
    EventIdRecorder(EventDispatcher& dispatcher, std::vector<EventId> ids, bool answer = true)
        : dispatcher_(dispatcher), ids_(std::move(ids)), answer_(answer) {
        // Loops over ids_ because the parameter ids has been moved from. The dispatcher is held by
        // reference and must outlive the recorder, whose destructor unsubscribes through it.
        for (EventId id : ids_) dispatcher_.Subscribe(id, this);
    }
    ~EventIdRecorder() override {
        for (EventId id : ids_) dispatcher_.Unsubscribe(id, this);
    }

    bool OnEvent(const Event& event) override {
        // Stored before onEvent runs, so the callback already finds this event in events. A set
        // onEvent decides the answer alone, and answer_ is then ignored.
        events.push_back(event);
        return onEvent ? onEvent(event) : answer_;
    }
    std::wstring GetName() const override { return L"EventIdRecorder"; }

    std::vector<Event> events;
    std::function<bool(const Event&)> onEvent;

private:
    EventDispatcher& dispatcher_;
    std::vector<EventId> ids_;
    bool answer_;
};
