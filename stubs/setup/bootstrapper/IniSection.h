#pragma once
// One section of a parsed INI document: a name and its entries in file order.
#include "platform/core/RcString.h"
#include <vector>

struct IniEntry {
    RcString key;
    RcString value;
};

class IniSection {
public:
    explicit IniSection(const RcString& name) : name_(name) {}

    const RcString& GetName() const { return name_; }
    const std::vector<IniEntry>& GetEntries() const { return entries_; }

    // The first entry whose key equals key exactly, or null.
    const IniEntry* FindKey(const wchar_t* key) const;
    // Appends an entry (an existing key is not replaced) and returns it; the
    // reference is valid until the next AddKey.
    IniEntry& AddKey(const RcString& key, const RcString& value);

private:
    RcString name_;
    std::vector<IniEntry> entries_;
};
