/*
 * Keeps the mapping pairs under a joined key; each shared map is built on the first call for it.
 */
#include "stubs/setup/eventsystem/EventMappingMap.h"

EventMappingMap& EventMappingMap::Standard() {
    static EventMappingMap map;
    return map;
}

EventMappingMap& EventMappingMap::Extended() {
    static EventMappingMap map;
    return map;
}

std::wstring EventMappingMap::MakeKey(const std::wstring& dialog, const std::wstring& control) {
    return dialog + L"#" + control;
}

const std::vector<EventMappingPair>* EventMappingMap::Find(const std::wstring& key) const {
    // A lookup with find adds no empty entry for an unknown key.
    auto found = pairs_.find(key);
    return found == pairs_.end() ? nullptr : &found->second;
}
