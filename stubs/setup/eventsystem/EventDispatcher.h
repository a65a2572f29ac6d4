#pragma once
// The hub of one installation run: ordered subscribers per event id, and the
// translation of the package's event names into ids. Subscribers are not
// owned and must unsubscribe before they are destroyed.
//
// Safe to use from several threads: a small internal lock guards the maps,
// and it is never held while a subscriber runs. Calls in flight are noted
// per thread, so that Unsubscribe can wait for those of other threads.
#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/Event.h"
#include <windows.h>
#include <string>
#include <unordered_map>
#include <vector>

class EventSubscriber;

class EventDispatcher {
public:
    EventDispatcher();
    virtual ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Appends the subscriber to the id's list unless it is already on it.
    virtual void Subscribe(EventId id, EventSubscriber* subscriber);
    // Removes the subscriber from the id's list, keeping the others' order; an
    // emptied list removes the id. Unknown ids and subscribers are ignored.
    // Then waits until no other thread runs the subscriber's OnEvent for the
    // id, serving sent messages meanwhile (a call in flight may SendMessage
    // to this thread's windows); calls on the calling thread itself (it is
    // unsubscribing from inside its own OnEvent) are not waited for. Once
    // every id of a subscriber is removed, it may be destroyed.
    virtual void Unsubscribe(EventId id, EventSubscriber* subscriber);
    // Calls OnEvent of every subscriber of the id, in subscription order, on
    // the calling thread, and returns the OR of the answers; false when the id
    // has none. Subscribers added during the publication are not called for
    // it; one removed during it is not called after its removal. An exception
    // from a subscriber passes through and ends the publication.
    virtual bool Publish(const Event& event);
    // "[NAME]"-style names give SetProperty (5005) with the text between the
    // first and the last character as argument. Other names are looked up
    // exactly (letter case significant); false leaves id and argument alone.
    virtual bool NameToId(const std::wstring& name, EventId& id, std::wstring& argument);
    // The ids to subscribe to in place of the given one: SetProgress gives
    // 5008, 5010; TwGlobalProgress gives 5041, 5042, 5043; others false. The
    // list is emptied first.
    virtual bool GetDerivedEvents(EventId id, std::vector<EventId>& ids);

    // Adds a name unless it is present (the first id stays).
    void AddName(const std::wstring& name, EventId id);
    // Adds every name of EventNameTable in table order.
    void LoadEventNames();
    // True while the id has at least one subscriber.
    bool HasSubscribers(EventId id) const;

private:
    struct NameHash { size_t operator()(const std::wstring& name) const; };
    struct IdHash { size_t operator()(EventId id) const; };

    // One OnEvent call of a publication, while it runs.
    struct CallInFlight {
        EventId id;
        EventSubscriber* subscriber;
        DWORD threadId;
    };
    class CallScope;

    bool IsSubscribed(EventId id, const EventSubscriber* subscriber) const;
    // Under the lock: a call of (id, subscriber) runs on another thread.
    bool IsRunningElsewhere(EventId id, const EventSubscriber* subscriber) const;
    void WaitForCallsElsewhere(EventId id, const EventSubscriber* subscriber);

    mutable CRITICAL_SECTION lock_;
    std::vector<CallInFlight> callsInFlight_;
    // Set when a call in flight ends while somebody waits for one.
    ScopedHandle callEnded_;
    int waiters_ = 0;
    std::unordered_map<std::wstring, EventId, NameHash> nameMap_;
    std::unordered_map<EventId, std::vector<EventSubscriber*>, IdHash> subscriberMap_;
};
