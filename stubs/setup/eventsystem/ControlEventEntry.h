#pragma once
// One loaded ControlEvent row, ready to publish, and the rows of one load.
#include "stubs/setup/eventsystem/Event.h"
#include <string>
#include <vector>

struct ControlEventEntry {
    std::wstring dialog;     // the row's Dialog_
    std::wstring control;    // the row's Control_
    std::wstring condition;  // the row's Condition (may be empty)
    Event event;             // built when the row was read
};

// The entries of one load, in the order of the rows (Ordering ascending).
using ControlEventList = std::vector<ControlEventEntry>;
