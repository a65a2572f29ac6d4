#pragma once
// A subscriber for the tests that records every event it gets (on any
// thread), answers true unless told otherwise per id, and runs an optional
// action per id first (to block, throw or change state).
#include <windows.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "stubs/setup/eventsystem/EventSubscriber.h"

class RecordingEventSubscriber : public EventSubscriber {
public:
    struct Record {
        EventId id;
        std::wstring arg1;
        std::wstring arg2;
        int32_t value;
        int32_t param1;
        int32_t param2;
        int32_t param3;
    };

    // Subscribes to every id of 2001-2025, 3001-3004 and 5001-5070 except
    // those in skipped.
    explicit RecordingEventSubscriber(EventDispatcher* dispatcher, std::vector<EventId> skipped = {});
    ~RecordingEventSubscriber() override;

    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"RecordingEventSubscriber"; }

    void SetAnswer(EventId id, bool answer);
    void SetAction(EventId id, std::function<void(const Event&)> action);
    std::vector<Record> GetRecords() const;
    std::vector<EventId> GetIds() const;
    void Clear();

protected:
    const EventId* GetEventIds() const override { return ids_.data(); }

private:
    EventDispatcher* dispatcher_;
    std::vector<EventId> ids_;
    mutable std::mutex lock_;
    std::map<EventId, bool> answers_;
    std::map<EventId, std::function<void(const Event&)>> actions_;
    std::vector<Record> records_;
};
