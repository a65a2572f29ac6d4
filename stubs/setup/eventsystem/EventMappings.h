#pragma once
// Loading the process-wide event mappings (EventMappingMap) and their flag
// (UiState::hasEventMappings), and subscribing a control's mapped events
// with handlers made from the mapping's attribute. The run's dispatcher and
// database support are those of UiState.
#include "stubs/setup/eventsystem/EventId.h"
#include <memory>
#include <string>

class EventHandlerPairs;
class EventSubscriber;
class MsiDbSupport;
class NativeControl;

// Empties both maps and clears the flag, then reads EventMapping into the
// standard map and TW_EventMappingEx into the extended one (Dialog_,
// Control_, Event, Attribute); the flag is set when either gave rows. Runs
// once per run, before the UI thread.
void LoadEventMappings(MsiDbSupport* dbSupport);

// Subscribes the control's mapped events into its pair list: the standard
// pairs, except one whose event has an extended replacement
// ("TwGlobalProgress" for "SetProgress", "TwInstallTextLog" for
// "ActionText", "TwInstallDataLog" for "ActionData") that some extended pair
// of the control names, then every extended pair. False when mappings are
// off for the run or the control has no record.
bool SubscribeControl(NativeControl* control, EventHandlerPairs& pairs);

// Unsubscribes every pair of the list and deletes its handlers, each once;
// an empty list does nothing.
void UnsubscribeControl(EventHandlerPairs& pairs);

// Subscribes one mapping: the event's id (0 for an unknown name), or the ids
// it derives into (SetProgress: 5008, 5010; TwGlobalProgress: 5041-5043), to
// one new handler owned by the list. A "TwGlobalProgress",
// "TwInstallTextLog" or "TwInstallDataLog" mapping then publishes 5045 with
// that name, and the control is told the event (NoteControlEvent). Nothing
// without a dispatcher.
void SubscribeEventMapping(const std::wstring& event, const std::wstring& attribute, NativeControl* control,
                           EventHandlerPairs& pairs);

// A new handler for the attribute (compared exactly): "Progress", or any
// SetProgress or TwGlobalProgress mapping, a ProgressControlEventHandler
// over the control's ProgressSink (and the taskbar progress is bound to the
// control's top-level window, or disabled when a first progress control
// already took it); "Text", "Visible", "Enabled", "TimeRemaining",
// "PropertyValue" their handlers; anything else a DefaultEventHandler.
std::unique_ptr<EventSubscriber> CreateAttributeHandler(EventId id, const std::wstring& attribute,
                                                        NativeControl* control);
