#pragma once
// What EventPublisher::StartPublishing hands to its thread; the thread owns
// and deletes it. The adapter and the dispatcher are borrowed and must
// outlive the thread.
#include <string>

#include "platform/core/Holders.h"

class EventDispatcher;
class MsiDbSupport;

struct PublishingJob {
    MsiDbSupport* db;
    EventDispatcher* dispatcher;
    std::wstring dialog;
    std::wstring control;
    ScopedHandle publishingEvent;  // the dialog's, reset while the run goes on
    bool save;                     // publish TwDdxSaveTop before the rows
};
