#pragma once
// The event mappings of the whole user interface: key Dialog_ + "#" +
// Control_ to that control's (Event, Attribute) pairs in table order. Two
// process-wide maps, the standard one (EventMapping) and the extended one
// (TW_EventMappingEx). They are filled once per run before the UI thread
// starts and only read afterwards, so they take no lock.
#include <map>
#include <string>
#include <vector>

struct EventMappingPair {
    std::wstring event;
    std::wstring attribute;
};

class EventMappingMap {
public:
    // The process-wide maps.
    static EventMappingMap& Standard();
    static EventMappingMap& Extended();

    EventMappingMap() = default;
    EventMappingMap(const EventMappingMap&) = delete;
    EventMappingMap& operator=(const EventMappingMap&) = delete;

    // Dialog_ + "#" + Control_.
    static std::wstring MakeKey(const std::wstring& dialog, const std::wstring& control);

    void Clear() { pairs_.clear(); }
    void Append(const std::wstring& key, EventMappingPair pair) { pairs_[key].push_back(std::move(pair)); }
    // The key's pairs, or null when it has none; valid until the next Clear.
    const std::vector<EventMappingPair>* Find(const std::wstring& key) const;
    size_t GetSize() const { return pairs_.size(); }

private:
    std::map<std::wstring, std::vector<EventMappingPair>> pairs_;
};
