#pragma once
// The names by which the package's tables name events. The table is read in
// order and ends with an entry whose name is null (id -1); 5001 and 5002
// appear twice with the same names.
#include "stubs/setup/eventsystem/EventId.h"
#include <string>

struct EventNameEntry {
    const wchar_t* name;
    EventId id;
};

extern const EventNameEntry EventNameTable[];

// The name of the first table entry with the id; empty when none has it.
std::wstring GetEventName(EventId id);
