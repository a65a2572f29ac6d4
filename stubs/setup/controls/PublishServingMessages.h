#pragma once
// Publishes an event whose subscribers wait for another thread (the
// installer session applying a TwSetFeatureState, running a DoAction) from a
// thread that owns windows. The publication runs on a short worker thread
// while the calling thread waits serving sent messages: the session's thread
// sends to mapped texts and other windows of the calling thread before it
// answers, and a plain wait there would deadlock.
#include "stubs/setup/eventsystem/Event.h"

class EventDispatcher;

// The OR of the subscribers' answers, as EventDispatcher::Publish; false
// without a dispatcher. When the worker cannot start, publishes on the
// calling thread. An exception of a subscriber is presented on the worker
// and answers false.
bool PublishServingMessages(EventDispatcher* dispatcher, const Event& event);
