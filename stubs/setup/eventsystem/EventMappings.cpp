/*
 * Connects the event mapping tables to live handlers on controls. LoadEventMappings fills the two
 * process-wide maps and sets the flag that SubscribeControl tests, so loading must come before
 * controls subscribe. SubscribeControl looks a control up in both maps and hands the pairs that
 * apply to SubscribeEventMapping, which turns the event name into ids, has CreateAttributeHandler
 * make one handler and subscribes it through the caller's EventHandlerPairs. That list owns the
 * handlers until UnsubscribeControl releases it.
 */
#include "stubs/setup/eventsystem/EventMappings.h"

#include "stubs/setup/eventsystem/DefaultEventHandler.h"
#include "stubs/setup/eventsystem/EnableEventHandler.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"
#include "stubs/setup/eventsystem/EventMappingMap.h"
#include "stubs/setup/eventsystem/EventMappingReader.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/ProgressControlEventHandler.h"
#include "stubs/setup/eventsystem/PropertyValueEventHandler.h"
#include "stubs/setup/eventsystem/TaskbarProgressInstance.h"
#include "stubs/setup/eventsystem/TextControlEventHandler.h"
#include "stubs/setup/eventsystem/TimeRemainingEventHandler.h"
#include "stubs/setup/eventsystem/VisibleEventHandler.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include "stubs/setup/nativeui/TaskbarProgress.h"
#include "stubs/setup/nativeui/UiState.h"
#include <vector>

namespace {

// The order matters: EventMappingReader::OnRow takes the values by index, 0 and 1 for the key, 2
// and 3 for the pair.
const wchar_t* const kColumns[] = {L"Dialog_", L"Control_", L"Event", L"Attribute", nullptr};

struct ExtendedReplacement {
    const wchar_t* extended;
    const wchar_t* standard;
};

// Read by both IsReplaced and StartsEventFeed: a row added here suppresses its standard event and
// also makes its extended event publish StartEventFeed.
const ExtendedReplacement kExtendedReplacements[] = {
    {L"TwGlobalProgress", L"SetProgress"},
    {L"TwInstallTextLog", L"ActionText"},
    {L"TwInstallDataLog", L"ActionData"},
};

// True when an extended pair of the control replaces the standard event.
bool IsReplaced(const std::wstring& event, const std::vector<EventMappingPair>* extended) {
    if (!extended)
        return false;
    for (const ExtendedReplacement& replacement : kExtendedReplacements) {
        if (event != replacement.standard)
            continue;
        // With TwGlobalProgress among the extended pairs, a standard SetProgress is replaced,
        // while a standard ActionText stays unless TwInstallTextLog is there too.
        for (const EventMappingPair& pair : *extended) {
            if (pair.event == replacement.extended)
                return true;
        }
    }
    return false;
}

bool StartsEventFeed(const std::wstring& event) {
    for (const ExtendedReplacement& replacement : kExtendedReplacements) {
        if (event == replacement.extended)
            return true;
    }
    return false;
}

// Up through parents while the window is a child, else through owners.
HWND TopLevelWindowOf(HWND window) {
    HWND current = window;
    while (current) {
        // The style decides the way up, since GetParent can also return an owner for a window that
        // is no child. A control in an owned dialog thus leads to the dialog, then to its owner; a
        // null window gives null.
        const bool child = (GetWindowLongW(current, GWL_STYLE) & WS_CHILD) != 0;
        HWND next = child ? GetParent(current) : GetWindow(current, GW_OWNER);
        if (!next)
            break;
        current = next;
    }
    return current;
}

void BindTaskbarProgress(NativeControl* control) {
    TaskbarProgress& taskbar = GetTaskbarProgress();
    if (taskbar.GetWindow()) {
        // A second progress control: only the 64-bit progress moves the
        // button from now on.
        taskbar.SetDisabled(true);
        return;
    }
    if (control)
        taskbar.SetWindow(TopLevelWindowOf(control->GetDisplayWindow()));
}

}  // namespace

void LoadEventMappings(MsiDbSupport* dbSupport) {
    // A second run in the same process starts from nothing.
    EventMappingMap& standard = EventMappingMap::Standard();
    EventMappingMap& extended = EventMappingMap::Extended();
    standard.Clear();
    extended.Clear();
    // Cleared before the null test, so that a run without database support has its mappings off
    // rather than keeping the flag of an earlier run.
    SetEventMappingsFlag(false);
    if (!dbSupport)
        return;

    // ReadTable answers true for a table without rows: count them ourselves.
    EventMappingReader standardReader(standard);
    dbSupport->ReadTable(L"EventMapping", kColumns, nullptr, nullptr, &standardReader);
    EventMappingReader extendedReader(extended);
    dbSupport->ReadTable(L"TW_EventMappingEx", kColumns, nullptr, nullptr, &extendedReader);
    if (standardReader.GetRowCount() != 0 || extendedReader.GetRowCount() != 0)
        SetEventMappingsFlag(true);
}

bool SubscribeControl(NativeControl* control, EventHandlerPairs& pairs) {
    if (!GetUiState().hasEventMappings || !control)
        return false;
    const ControlRecord* record = control->GetRecord();
    if (!record)
        return false;
    const std::wstring key = EventMappingMap::MakeKey(record->GetDialog(), record->GetName());
    const std::vector<EventMappingPair>* standard = EventMappingMap::Standard().Find(key);
    const std::vector<EventMappingPair>* extended = EventMappingMap::Extended().Find(key);
    if (standard) {
        for (const EventMappingPair& pair : *standard) {
            // The test is per control: an extended pair of another control has another key and
            // replaces nothing here.
            if (!IsReplaced(pair.event, extended))
                SubscribeEventMapping(pair.event, pair.attribute, control, pairs);
        }
    }
    if (extended) {
        for (const EventMappingPair& pair : *extended)
            SubscribeEventMapping(pair.event, pair.attribute, control, pairs);
    }
    // Also true when neither map knows the control; the pair list then stays as it was.
    return true;
}

void UnsubscribeControl(EventHandlerPairs& pairs) {
    // A list holds pairs only when mappings were on: no flag test is needed,
    // and a list left over from an earlier run is still released.
    pairs.Release();
}

void SubscribeEventMapping(const std::wstring& event, const std::wstring& attribute, NativeControl* control,
                           EventHandlerPairs& pairs) {
    EventDispatcher* dispatcher = GetUiState().dispatcher;
    if (!dispatcher)
        return;
    EventId id = 0;
    std::wstring argument;
    // The answer can be ignored: an unknown name leaves id at 0, and the mapping is subscribed
    // under that number.
    dispatcher->NameToId(event, id, argument);
    std::vector<EventId> ids;
    if (!dispatcher->GetDerivedEvents(id, ids))
        ids.assign(1, id);

    // The handler is chosen by the mapped id, not the derived ones: SetProgress (3002) is
    // recognized as progress there, whereas 5008 and 5010 would not be. Both derived ids then
    // share this one handler.
    EventSubscriber* handler = pairs.Adopt(CreateAttributeHandler(id, attribute, control));
    for (EventId subscribed : ids)
        pairs.Subscribe(dispatcher, subscribed, handler);

    // Published only after subscribing: Publish calls its subscribers before it returns, so
    // whatever they publish in answer already finds the new handler.
    if (StartsEventFeed(event))
        dispatcher->Publish(Event(EventIds::StartEventFeed, event));
    if (control)
        control->NoteControlEvent(event);
}

std::unique_ptr<EventSubscriber> CreateAttributeHandler(EventId id, const std::wstring& attribute,
                                                        NativeControl* control) {
    const UiState& state = GetUiState();
    // Tested first, so a SetProgress mapping with the attribute "Text" still gets a progress
    // handler.
    if (attribute == L"Progress" || id == EventIds::SetProgress || id == EventIds::TwGlobalProgress) {
        auto handler = std::make_unique<ProgressControlEventHandler>(control ? control->GetProgressSink() : nullptr);
        BindTaskbarProgress(control);
        return handler;
    }
    if (attribute == L"Text")
        return std::make_unique<TextControlEventHandler>(control);
    if (attribute == L"Visible")
        return std::make_unique<VisibleEventHandler>(control);
    if (attribute == L"Enabled")
        return std::make_unique<EnableEventHandler>(control);
    if (attribute == L"TimeRemaining")
        return std::make_unique<TimeRemainingEventHandler>(state.dbSupport, control);
    if (attribute == L"PropertyValue")
        return std::make_unique<PropertyValueEventHandler>(state.dispatcher, control);
    // An unknown attribute still gives a handler, so the caller has something to subscribe;
    // EventHandlerPairs::Subscribe would skip a null one.
    return std::make_unique<DefaultEventHandler>();
}
