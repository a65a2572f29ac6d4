#pragma once
// One published event: a value type, copied whole by whoever keeps it.
#include "stubs/setup/eventsystem/EventId.h"
#include <cstdint>
#include <string>
#include <utility>

struct Event {
    // Id with both texts; Value and the Params 0.
    Event(EventId id, std::wstring arg1 = std::wstring(), std::wstring arg2 = std::wstring())
        : Id(id), Arg1(std::move(arg1)), Arg2(std::move(arg2)) {}
    // Id with a value; both texts empty, the Params 0.
    Event(EventId id, int32_t value) : Id(id), Value(value) {}

    EventId Id;
    std::wstring Arg1;
    std::wstring Arg2;
    int32_t Value = 0;
    int32_t Param1 = 0;
    int32_t Param2 = 0;
    int32_t Param3 = 0;
};
