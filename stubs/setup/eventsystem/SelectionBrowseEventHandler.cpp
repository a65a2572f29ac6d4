/*
 * Keeps the property name of the latest selection and runs a folder browse for it. OnEvent stores
 * the name from SelectionPath, Browse publishes that name as TwBrowseDialog, and a SetTargetPath
 * for the same property is answered with a new SelectionPath only while that publish call is
 * running. browsing_ marks that span and lock_ guards the name.
 */
#include "stubs/setup/eventsystem/SelectionBrowseEventHandler.h"

#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"

namespace {

class BrowsingScope {
public:
    explicit BrowsingScope(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~BrowsingScope() { flag_ = false; }
    BrowsingScope(const BrowsingScope&) = delete;
    BrowsingScope& operator=(const BrowsingScope&) = delete;

private:
    std::atomic<bool>& flag_;
};

}  // namespace

SelectionBrowseEventHandler::SelectionBrowseEventHandler(EventDispatcher* dispatcher, MsiDbSupport* dbSupport)
    : dispatcher_(dispatcher), dbSupport_(dbSupport) {
    InitializeSRWLock(&lock_);
}

SelectionBrowseEventHandler::~SelectionBrowseEventHandler() { Unsubscribe(dispatcher_); }

const EventId* SelectionBrowseEventHandler::GetEventIds() const {
    // Static, so the pointer handed out stays valid after the call.
    static const EventId ids[] = {EventIds::SelectionBrowse, EventIds::SelectionPath, EventIds::SetTargetPath, 0};
    return ids;
}

std::wstring SelectionBrowseEventHandler::GetPropertyName() const {
    AcquireSRWLockShared(&lock_);
    std::wstring name = propertyName_;
    ReleaseSRWLockShared(&lock_);
    return name;
}

bool SelectionBrowseEventHandler::OnEvent(const Event& event) {
    switch (event.Id) {
    case EventIds::SelectionPath:
        if (!event.Arg2.empty()) {
            AcquireSRWLockExclusive(&lock_);
            propertyName_ = event.Arg2;
            ReleaseSRWLockExclusive(&lock_);
        }
        return true;
    case EventIds::SelectionBrowse:
        return Browse();
    case EventIds::SetTargetPath: {
        if (!browsing_ || !dispatcher_ || !dbSupport_)
            return true;
        // Works on a copy, so lock_ is free during Publish: a SelectionPath delivered back here
        // takes it exclusively, and an SRW lock is not recursive.
        const std::wstring name = GetPropertyName();
        if (event.Arg1 == name)
            dispatcher_->Publish(Event(EventIds::SelectionPath, dbSupport_->GetProperty(name)));
        return true;
    }
    default:
        return false;
    }
}

bool SelectionBrowseEventHandler::Browse() {
    const std::wstring name = GetPropertyName();
    if (name.empty() || !dispatcher_)
        return false;
    // Cleared by the destructor once Publish has returned or thrown.
    BrowsingScope browsing(browsing_);
    return dispatcher_->Publish(Event(EventIds::TwBrowseDialog, name));
}
