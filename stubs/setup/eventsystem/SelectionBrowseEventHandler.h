#pragma once
// Ties a selection tree to the folder browser: remembers the directory
// property of the selected feature (SelectionPath with Arg2), answers
// SelectionBrowse by publishing TwBrowseDialog for that property, and while
// that browse runs turns the SetTargetPath of the property into a
// SelectionPath with the property's new value. Unlike the other mapping
// handlers it subscribes itself (SelectionBrowse, SelectionPath,
// SetTargetPath); its destructor unsubscribes from the dispatcher it was
// built with.
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include <windows.h>
#include <atomic>
#include <string>

class MsiDbSupport;

class SelectionBrowseEventHandler : public EventSubscriber {
public:
    // Neither is owned; the dispatcher must outlive the handler.
    SelectionBrowseEventHandler(EventDispatcher* dispatcher, MsiDbSupport* dbSupport);
    ~SelectionBrowseEventHandler() override;
    SelectionBrowseEventHandler(const SelectionBrowseEventHandler&) = delete;
    SelectionBrowseEventHandler& operator=(const SelectionBrowseEventHandler&) = delete;

    // SelectionPath: true. SelectionBrowse: false without a property name,
    // else the answer of TwBrowseDialog. SetTargetPath: true. Others: false.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"SelectionBrowseEventHandler"; }

    std::wstring GetPropertyName() const;
    bool IsBrowsing() const { return browsing_; }

protected:
    const EventId* GetEventIds() const override;

private:
    bool Browse();

    EventDispatcher* dispatcher_;
    MsiDbSupport* dbSupport_;
    // SelectionPath arrives on the UI thread, SelectionBrowse on a publisher
    // thread: the name is guarded.
    mutable SRWLOCK lock_;
    std::wstring propertyName_;
    std::atomic<bool> browsing_{false};
};
