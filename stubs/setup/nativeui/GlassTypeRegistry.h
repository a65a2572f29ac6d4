#pragma once
// The control types that cannot live directly in a dialog and are gathered
// into DirectUIHost controls: GlassIcon, GlassText, ImageButton,
// ImageCheckBox, StyledProgressBar, ImageAnimation, then image-drawn group
// boxes (GroupBoxGlassPredicate). One process-wide list, built at its first
// use and never changed.
#include <functional>
#include <string>
#include <vector>

class ControlRecord;
class MsiDbSupport;

struct GlassTypeEntry {
    // Matched exactly (case-sensitive) against the record's Type; empty for
    // an entry that decides by its predicate.
    std::wstring type;
    std::function<bool(const ControlRecord&, MsiDbSupport*)> predicate;
    // True when a control of this type gets a host of its own unless it lies
    // wholly on the glass band.
    bool ownHost = false;
};

class GlassTypeRegistry {
public:
    // The process-wide list.
    static const GlassTypeRegistry& Get();

    // The first entry matching the record, or null.
    const GlassTypeEntry* Match(const ControlRecord& record, MsiDbSupport* dbSupport) const;
    const std::vector<GlassTypeEntry>& GetEntries() const { return entries_; }

private:
    GlassTypeRegistry();

    std::vector<GlassTypeEntry> entries_;
};
