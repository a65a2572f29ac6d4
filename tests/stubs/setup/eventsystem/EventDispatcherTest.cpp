/*
 * Checks the event dispatcher in memory, without windows or an installer: names resolve to ids,
 * ids expand to derived ids, and publishing calls the subscribers of an id. Recorder objects
 * subscribe under numeric ids, and each publication leaves their tags in a shared log, which shows
 * who was called and in what order. The combined answer comes back from Publish. Later tests
 * change subscriptions or publish again from inside a handler, and the last one does so from
 * several threads at once.
 */
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventNameTable.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A subscriber with a fixed answer. It logs its tag before running action, so an event published
// from within action is logged after the outer one.
class Recorder : public EventSubscriber {
public:
    Recorder(std::vector<int>* log, int tag, bool answer) : log_(log), tag_(tag), answer_(answer) {}
    bool OnEvent(const Event& event) override {
        // The threaded test passes a null log, since the vector has no lock.
        if (log_)
            log_->push_back(tag_);
        if (action)
            action(event);
        return answer_;
    }
    std::wstring GetName() const override { return L"Recorder"; }
    std::function<void(const Event&)> action;

private:
    std::vector<int>* log_;
    int tag_;
    bool answer_;
};

class ListSubscriber : public Recorder {
public:
    using Recorder::Recorder;
protected:
    // The list ends at id 0, and it is static because the caller receives a pointer to it.
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::SetProgress, EventIds::ActionText, 0};
        return ids;
    }
};

}  // namespace

// A leading "[" always resolves to 5005, and the argument becomes the text up to the closing
// bracket, or empty when there is none. Other names must match in case and leave the argument as
// it was, hence "keep".
TEST(EventDispatcherTest, NameToIdResolvesNamesAndPropertyReferences) {
    EventDispatcher dispatcher;
    dispatcher.LoadEventNames();
    struct Case { const wchar_t* name; bool found; EventId id; const wchar_t* argument; };
    const Case cases[] = {
        {L"[INSTALLDIR]", true, 5005, L"INSTALLDIR"},
        {L"[X", true, 5005, L""},
        {L"[", true, 5005, L""},
        {L"EndDialog", true, 2001, L"keep"},
        {L"TwCreateModalDialog", true, 5002, L"keep"},
        {L"TwAllItemsChecked", true, 5062, L"keep"},
        {L"enddialog", false, 0, L"keep"},
        {L"", false, 0, L"keep"},
        {L"Unknown", false, 0, L"keep"},
    };
    for (const Case& c : cases) {
        EventId id = 0;
        std::wstring argument = L"keep";
        EXPECT_EQ(c.found, dispatcher.NameToId(c.name, id, argument)) << c.name;
        EXPECT_EQ(c.id, id) << c.name;
        EXPECT_EQ(c.argument, argument) << c.name;
    }
}

// A second AddName for a known name changes nothing: "Mine" stays 7001.
TEST(EventDispatcherTest, AddNameKeepsTheFirstId) {
    EventDispatcher dispatcher;
    dispatcher.AddName(L"Mine", 7001);
    dispatcher.AddName(L"Mine", 7002);
    EventId id = 0;
    std::wstring argument;
    ASSERT_TRUE(dispatcher.NameToId(L"Mine", id, argument));
    EXPECT_EQ(7001, id);
}

TEST(EventDispatcherTest, GetDerivedEvents) {
    EventDispatcher dispatcher;
    // The filler values show that the result replaces the vector's content and is not appended. An
    // id without derived events empties it and returns false.
    std::vector<EventId> ids = {1, 2};
    EXPECT_TRUE(dispatcher.GetDerivedEvents(3002, ids));
    EXPECT_EQ((std::vector<EventId>{5008, 5010}), ids);
    EXPECT_TRUE(dispatcher.GetDerivedEvents(5044, ids));
    EXPECT_EQ((std::vector<EventId>{5041, 5042, 5043}), ids);
    EXPECT_FALSE(dispatcher.GetDerivedEvents(2001, ids));
    EXPECT_TRUE(ids.empty());
}

TEST(EventDispatcherTest, GetEventNameTakesTheFirstEntry) {
    EXPECT_EQ(L"TwCreateSpawnDialog", GetEventName(5001));
    EXPECT_EQ(L"SetProperty", GetEventName(5005));
    EXPECT_EQ(L"AddLocal", GetEventName(2025));
    EXPECT_EQ(L"", GetEventName(5049));
    EXPECT_EQ(L"", GetEventName(5045));
    EXPECT_EQ(L"", GetEventName(0));
}

// The answers false, true, false give true, and c is still called after b's true, so there is no
// short cut. With b gone the result is false.
TEST(EventDispatcherTest, PublishCallsEverySubscriberInOrderAndOrsTheAnswers) {
    EventDispatcher dispatcher;
    std::vector<int> log;
    Recorder a(&log, 1, false), b(&log, 2, true), c(&log, 3, false);
    dispatcher.Subscribe(3002, &a);
    dispatcher.Subscribe(3002, &b);
    dispatcher.Subscribe(3002, &c);
    dispatcher.Subscribe(3002, &a);  // already there: not added again
    EXPECT_TRUE(dispatcher.Publish(Event(3002, L"1: 2 2: 1500 3: 0 4: 0 ")));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), log);

    log.clear();
    dispatcher.Unsubscribe(3002, &b);
    EXPECT_FALSE(dispatcher.Publish(Event(3002)));
    EXPECT_EQ((std::vector<int>{1, 3}), log);
}

// Two Subscribe calls count as one, so a single Unsubscribe removes the subscriber. Publishing to
// an id without subscribers returns false.
TEST(EventDispatcherTest, UnsubscribingTheLastSubscriberRemovesTheId) {
    EventDispatcher dispatcher;
    std::vector<int> log;
    Recorder a(&log, 1, true);
    dispatcher.Subscribe(5012, &a);
    dispatcher.Subscribe(5012, &a);
    dispatcher.Unsubscribe(5012, &a);
    EXPECT_FALSE(dispatcher.HasSubscribers(5012));
    EXPECT_FALSE(dispatcher.Publish(Event(5012, 1)));
    EXPECT_TRUE(log.empty());
    dispatcher.Unsubscribe(5012, &a);  // ignored
    dispatcher.Unsubscribe(4242, &a);  // ignored
}

// second and late both answer true, so the false result proves that neither was called in the
// first publication. The next one reaches first and late and returns true.
TEST(EventDispatcherTest, ChangesDuringAPublicationFollowTheSnapshot) {
    EventDispatcher dispatcher;
    std::vector<int> log;
    Recorder first(&log, 1, false), second(&log, 2, true), late(&log, 3, true);
    first.action = [&](const Event&) {
        dispatcher.Unsubscribe(5020, &second);  // removed: not called any more
        dispatcher.Subscribe(5020, &late);      // added: not called for this event
    };
    dispatcher.Subscribe(5020, &first);
    dispatcher.Subscribe(5020, &second);
    EXPECT_FALSE(dispatcher.Publish(Event(5020, 1)));
    EXPECT_EQ((std::vector<int>{1}), log);

    log.clear();
    // Without this the second publication would change the subscriptions again.
    first.action = nullptr;
    EXPECT_TRUE(dispatcher.Publish(Event(5020, 1)));
    EXPECT_EQ((std::vector<int>{1, 3}), log);
}

// The nested Publish runs to its end inside outer's handler, so the dispatcher must not hold a
// lock there that the same thread cannot take again.
TEST(EventDispatcherTest, SubscriberMayPublishFromItsOwnHandler) {
    EventDispatcher dispatcher;
    std::vector<int> log;
    Recorder outer(&log, 1, true), inner(&log, 2, true);
    outer.action = [&](const Event&) { dispatcher.Publish(Event(5010)); };
    dispatcher.Subscribe(3002, &outer);
    dispatcher.Subscribe(5010, &inner);
    EXPECT_TRUE(dispatcher.Publish(Event(3002)));
    EXPECT_EQ((std::vector<int>{1, 2}), log);
}

TEST(EventDispatcherTest, SubscriberIdListIsWalkedAndNullDispatcherIgnored) {
    EventDispatcher dispatcher;
    std::vector<int> log;
    ListSubscriber s(&log, 1, true);
    s.Subscribe(nullptr);
    s.Subscribe(&dispatcher);
    EXPECT_TRUE(dispatcher.HasSubscribers(3002));
    EXPECT_TRUE(dispatcher.HasSubscribers(3003));
    s.Unsubscribe(&dispatcher);
    EXPECT_FALSE(dispatcher.HasSubscribers(3002));
    EXPECT_FALSE(dispatcher.HasSubscribers(3003));
}

// Three threads publish 5010 while this one adds and removes 64 subscribers under the ids 5000 to
// 5049. Rounds 10, 60, 110 and 160 hit 5010 itself. steady stays subscribed and answers true, so
// each Publish must return true.
TEST(EventDispatcherTest, PublishersAndSubscriptionChangesOnSeveralThreads) {
    EventDispatcher dispatcher;
    std::atomic<int> calls{0};
    Recorder steady(nullptr, 0, true);
    steady.action = [&](const Event&) { ++calls; };
    dispatcher.Subscribe(5010, &steady);
    std::vector<Recorder> churn;
    churn.reserve(64);
    for (int i = 0; i < 64; ++i)
        churn.emplace_back(nullptr, i, false);

    std::atomic<bool> stop{false};
    std::vector<std::thread> publishers;
    for (int t = 0; t < 3; ++t) {
        publishers.emplace_back([&] {
            while (!stop)
                EXPECT_TRUE(dispatcher.Publish(Event(5010)));
        });
    }
    // Subscribers are registered by address, so churn must not grow from here on.
    for (int round = 0; round < 200; ++round) {
        for (Recorder& r : churn)
            dispatcher.Subscribe(5000 + (round % 50), &r);
        for (Recorder& r : churn)
            dispatcher.Unsubscribe(5000 + (round % 50), &r);
    }
    // The churn may end before a publisher thread ran at all.
    for (int waited = 0; calls.load() == 0 && waited < 10000; ++waited)
        Sleep(1);
    // The publishers loop until this is set; joining them first would never return.
    stop = true;
    for (std::thread& t : publishers)
        t.join();
    EXPECT_GT(calls.load(), 0);
}
