/*
 * Subscribes to fixed id ranges, records each delivered event and answers it as configured per id.
 * One mutex guards records, answers and actions, so a test can read or set them while other
 * threads publish. The id list is filled in the constructor, before subscribing.
 */
#include "tests/stubs/setup/eventsystem/RecordingEventSubscriber.h"

#include <algorithm>

#include "stubs/setup/eventsystem/EventDispatcher.h"

RecordingEventSubscriber::RecordingEventSubscriber(EventDispatcher* dispatcher, std::vector<EventId> skipped)
    : dispatcher_(dispatcher) {
    auto add = [&](EventId first, EventId last) {
        for (EventId id = first; id <= last; ++id) {
            if (std::find(skipped.begin(), skipped.end(), id) == skipped.end())
                ids_.push_back(id);
        }
    };
    add(2001, 2025);
    add(3001, 3004);
    add(5001, 5070);
    // GetEventIds hands out a bare pointer without a length, so 0 ends the list and must come
    // last. With nothing skipped, 25 + 4 + 70 = 99 ids precede it.
    ids_.push_back(0);
    Subscribe(dispatcher_);
}

RecordingEventSubscriber::~RecordingEventSubscriber() { Unsubscribe(dispatcher_); }

bool RecordingEventSubscriber::OnEvent(const Event& event) {
    // Copied under the lock but called after its release: the mutex is not recursive, and an
    // action may call GetRecords or publish an event that comes back here.
    std::function<void(const Event&)> action;
    bool answer = true;
    {
        std::lock_guard<std::mutex> guard(lock_);
        records_.push_back({event.Id, event.Arg1, event.Arg2, event.Value, event.Param1, event.Param2, event.Param3});
        auto found = answers_.find(event.Id);
        if (found != answers_.end())
            answer = found->second;
        auto act = actions_.find(event.Id);
        if (act != actions_.end())
            action = act->second;
    }
    if (action)
        action(event);
    return answer;
}

void RecordingEventSubscriber::SetAnswer(EventId id, bool answer) {
    std::lock_guard<std::mutex> guard(lock_);
    answers_[id] = answer;
}

void RecordingEventSubscriber::SetAction(EventId id, std::function<void(const Event&)> action) {
    std::lock_guard<std::mutex> guard(lock_);
    // Storing an empty function switches the action off.
    actions_[id] = std::move(action);
}

std::vector<RecordingEventSubscriber::Record> RecordingEventSubscriber::GetRecords() const {
    std::lock_guard<std::mutex> guard(lock_);
    return records_;
}

std::vector<EventId> RecordingEventSubscriber::GetIds() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<EventId> ids;
    for (const Record& record : records_)
        ids.push_back(record.id);
    return ids;
}

void RecordingEventSubscriber::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    // Answers and actions stay set.
    records_.clear();
}
