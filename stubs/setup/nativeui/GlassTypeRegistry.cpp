/*
 * Holds the fixed list that decides which control records go into a glass host. Match walks it in
 * order and returns a pointer into the list, which stays valid because the list is not changed
 * after construction.
 */
#include "stubs/setup/nativeui/GlassTypeRegistry.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/GroupBoxGlassPredicate.h"

const GlassTypeRegistry& GlassTypeRegistry::Get() {
    static const GlassTypeRegistry registry;
    return registry;
}

GlassTypeRegistry::GlassTypeRegistry() {
    entries_.push_back({L"GlassIcon", nullptr, false});
    entries_.push_back({L"GlassText", nullptr, false});
    entries_.push_back({L"ImageButton", nullptr, true});
    entries_.push_back({L"ImageCheckBox", nullptr, true});
    entries_.push_back({L"StyledProgressBar", nullptr, false});
    entries_.push_back({L"ImageAnimation", nullptr, false});
    entries_.push_back({std::wstring(), GroupBoxGlassPredicate(), false});
}

const GlassTypeEntry* GlassTypeRegistry::Match(const ControlRecord& record, MsiDbSupport* dbSupport) const {
    for (const GlassTypeEntry& entry : entries_) {
        // A predicate replaces the type comparison, so the group box entry's empty type is not
        // compared with a record; dbSupport matters to predicates only.
        const bool matches = entry.predicate ? entry.predicate(record, dbSupport) : record.GetType() == entry.type;
        if (matches)
            return &entry;
    }
    return nullptr;
}
