/*
 * Turns each table row into one Append on the map; a row too short is filled up with empty
 * strings, and still adds a pair and counts.
 */
#include "stubs/setup/eventsystem/EventMappingReader.h"

#include "stubs/setup/eventsystem/EventMappingMap.h"

namespace {

std::wstring ValueAt(const std::vector<std::wstring>& values, size_t index) {
    return index < values.size() ? values[index] : std::wstring();
}

}  // namespace

bool EventMappingReader::OnRow(const std::vector<std::wstring>& values) {
    map_.Append(EventMappingMap::MakeKey(ValueAt(values, 0), ValueAt(values, 1)),
                EventMappingPair{ValueAt(values, 2), ValueAt(values, 3)});
    ++rows_;
    return true;
}
