/*
 * Keeps a section's entries in file order and searches them from the front, so the earliest of
 * equal keys is found.
 */
#include "stubs/setup/bootstrapper/IniSection.h"

const IniEntry* IniSection::FindKey(const wchar_t* key) const {
    for (const IniEntry& entry : entries_) {
        if (entry.key == (key ? key : L""))
            return &entry;
    }
    return nullptr;
}

IniEntry& IniSection::AddKey(const RcString& key, const RcString& value) {
    entries_.push_back({key, value});
    return entries_.back();
}
