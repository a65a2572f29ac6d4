#pragma once
// The control conditions of the whole user interface: key Dialog_ + "#" +
// Control_ to that control's entries in the order they were added
// (ControlCondition rows, then TW_ControlConditionEx rows, then rows the tab
// host adds). One process-wide map, loaded once per run.
//
// A reader-writer lock guards it: the tab host adds rows on the UI thread
// while property-change events read the map on other threads. Readers get
// copies, so no lock is held while a control acts on its entries.
#include "stubs/setup/eventsystem/ControlConditionEntry.h"
#include <windows.h>
#include <map>
#include <string>
#include <vector>

class ControlConditionMap {
public:
    // The process-wide map.
    static ControlConditionMap& Instance();

    ControlConditionMap();
    ControlConditionMap(const ControlConditionMap&) = delete;
    ControlConditionMap& operator=(const ControlConditionMap&) = delete;

    // Dialog_ + "#" + Control_.
    static std::wstring MakeKey(const std::wstring& dialog, const std::wstring& control);

    void Clear();
    // Appends the entry to the key's list (a new key gets a new list).
    void Append(const std::wstring& key, ControlConditionEntry entry);
    // A copy of the key's entries; empty when the key has none.
    std::vector<ControlConditionEntry> Find(const std::wstring& key) const;
    // For every entry of the key whose action is exactly "Show": the condition
    // becomes "(" + old + ") AND ( " + condition + ")" and the names join its
    // set. Returns how many entries were changed (0 when none is "Show").
    size_t CombineShowConditions(const std::wstring& key, const std::wstring& condition,
                                 const std::set<std::wstring>& propertyNames);
    // The number of keys.
    size_t GetSize() const;

private:
    mutable SRWLOCK lock_;
    std::map<std::wstring, std::vector<ControlConditionEntry>> entries_;
};
