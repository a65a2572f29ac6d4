/*
 * Rewrites a chain of control records so that runs of image-drawn controls become children of
 * made-up host records. Transform drives the steps: it reads the band, turns Icon and Text records
 * on it into glass kinds, splits the chain into groups, measures a rectangle per group, then sets
 * the parents and inserts the hosts. The order matters, since grouping recognises these texts and
 * icons only after their conversion, and NeedsOwnHost relies on band_. The chain holds raw
 * pointers; the caller's added list owns the new records.
 */
#include "stubs/setup/nativeui/GlassHost.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/GlassTypeRegistry.h"
#include "stubs/setup/nativeui/MergedControlRecord.h"
#include "stubs/setup/nativeui/TableRowValues.h"
#include <algorithm>

namespace {

const wchar_t kHostType[] = L"DirectUIHost";
const wchar_t kGlassHostName[] = L"HOST_GLASS";
// Installer control attribute bits: visible (1) plus enabled (2).
const int32_t kVisibleEnabled = 3;

bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// Shared edges count as inside, so a control that ends exactly at the band's bottom is still on
// the band.
bool LiesWithin(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

RECT RectOf(const ControlRecord& record) {
    RECT rect = {};
    record.GetRect(rect);
    return rect;
}

// Only the reader's own records can be rewritten; they take a new Type and
// Parent the way a TW_ControlEx row gives them.
MergedControlRecord* Rewritable(ControlRecord* record) { return dynamic_cast<MergedControlRecord*>(record); }

void Rewrite(MergedControlRecord& record, const std::wstring& type, const std::wstring& parent) {
    // The row carries the record's own attributes and data back unchanged, so only the type and
    // the parent differ afterwards.
    record.MergeExRow({record.GetDialog(), record.GetName(), type, parent, std::to_wstring(record.GetExAttributes()),
                       record.GetData()});
}

}  // namespace

GlassHost::GlassHost(MsiDbSupport* dbSupport, const RECT& reference, bool glass)
    : dbSupport_(dbSupport), reference_(reference), glass_(glass) {
    // Read here as well so that NeedsOwnHost can be asked before Transform has run.
    band_ = GetGlassRect();
}

RECT GlassHost::GetGlassRect() const {
    RECT band = {};
    if (!glass_ || !dbSupport_)
        return band;
    const int value = ParseTableInteger(dbSupport_->GetProperty(L"TW_EXTEND_GLASS"));
    const LONG width = reference_.right - reference_.left;
    const LONG height = reference_.bottom - reference_.top;
    // With a 370 by 270 reference, 40 gives (0, 0, 370, 40) and -1 gives (0, 0, 370, 270); the
    // band starts at 0 even when the reference does not.
    if (value > 0)
        band = RECT{0, 0, width, value};
    else if (value == -1)
        band = RECT{0, 0, width, height};
    return band;
}

bool GlassHost::NeedsOwnHost(const ControlRecord& record) const {
    const GlassTypeEntry* entry = GlassTypeRegistry::Get().Match(record, dbSupport_);
    if (!entry || !entry->ownHost)
        return false;
    return IsEmpty(band_) || !LiesWithin(RectOf(record), band_);
}

std::unique_ptr<ControlRecord> GlassHost::MakeHostRecord(const std::wstring& dialog, const std::wstring& name,
                                                         const RECT& rect) {
    ControlRecordValues values;
    values.dialog = dialog;
    values.name = name;
    values.type = kHostType;
    values.x = rect.left;
    values.y = rect.top;
    values.width = rect.right - rect.left;
    values.height = rect.bottom - rect.top;
    values.attributes = kVisibleEnabled;
    return std::make_unique<MergedControlRecord>(std::move(values));
}

void GlassHost::ApplyGlassKinds(std::vector<ControlRecord*>& chain) const {
    if (IsEmpty(band_))
        return;
    for (ControlRecord* record : chain) {
        MergedControlRecord* merged = Rewritable(record);
        if (!merged || !LiesWithin(RectOf(*merged), band_))
            continue;
        // The registry lists GlassIcon and GlassText but not Icon or Text, so a record left
        // unconverted here is not gathered into a host.
        if (merged->GetType() == L"Icon")
            Rewrite(*merged, L"GlassIcon", merged->GetParent());
        else if (merged->GetType() == L"Text")
            Rewrite(*merged, L"GlassText", merged->GetParent());
    }
}

// Splits the chain into runs of neighbouring host-bound records, with an own-host record alone in
// its group. For example GlassText, GlassText, ImageButton, GlassText off the band gives three
// groups: the two texts, the button, the last text.
std::vector<GlassHost::Group> GlassHost::FormGroups(const std::vector<ControlRecord*>& chain) const {
    std::vector<Group> groups;
    Group* current = nullptr;
    for (ControlRecord* record : chain) {
        if (!Rewritable(record) || !GlassTypeRegistry::Get().Match(*record, dbSupport_)) {
            // Ends the run, so no group spans a control that stays directly in the dialog.
            current = nullptr;
            continue;
        }
        const bool ownHost = NeedsOwnHost(*record);
        if (!current || ownHost || current->hasOwnHostMember) {
            groups.emplace_back();
            // Growing the vector may move the groups, so the pointer is taken anew after each
            // insertion.
            current = &groups.back();
        }
        current->members.push_back(record);
        current->hasOwnHostMember = current->hasOwnHostMember || ownHost;
    }
    return groups;
}

RECT GlassHost::HostRectOf(const Group& group) const {
    // A plain min/max: UnionRect would drop members of zero size.
    RECT rect = RectOf(*group.members.front());
    for (const ControlRecord* member : group.members) {
        const RECT next = RectOf(*member);
        rect.left = std::min(rect.left, next.left);
        rect.top = std::min(rect.top, next.top);
        rect.right = std::max(rect.right, next.right);
        rect.bottom = std::max(rect.bottom, next.bottom);
    }
    // In a reference from 0 to 370, members spanning 10 to 60 get a host from 9 to 61, while a
    // left edge at 0 stays at 0.
    if (!IsEmpty(reference_)) {
        // One unit of room on each side that does not reach the reference's
        // edge (a tab page's reference need not start at 0).
        if (rect.left > reference_.left) --rect.left;
        if (rect.top > reference_.top) --rect.top;
        if (rect.right < reference_.right) ++rect.right;
        if (rect.bottom < reference_.bottom) ++rect.bottom;
    }
    return rect;
}

bool GlassHost::Transform(std::vector<ControlRecord*>& chain, std::vector<std::unique_ptr<ControlRecord>>& added) {
    hostRects_.clear();
    topmost_ = 0;
    if (chain.empty())
        return false;
    // Read again because the property may have changed since construction.
    band_ = GetGlassRect();
    ApplyGlassKinds(chain);
    dialog_ = chain.front()->GetDialog();

    const std::vector<Group> groups = FormGroups(chain);
    for (size_t i = 0; i < groups.size(); ++i) {
        hostRects_.push_back(HostRectOf(groups[i]));
        // The strict comparison leaves the earliest group topmost when several share the same top.
        if (hostRects_[i].top < hostRects_[topmost_].top)
            topmost_ = i;
    }

    bool inserted = false;
    for (size_t i = 0; i < groups.size(); ++i) {
        const std::wstring name = L"HOST_" + std::to_wstring(i);
        // The parent must equal the host record's name below. The cast cannot give null, as
        // FormGroups admits only rewritable records.
        for (ControlRecord* member : groups[i].members)
            Rewrite(*Rewritable(member), member->GetType(), name);
        RECT rect = hostRects_[i];
        // The topmost host also has to cover the band: with a band of 370 by 40, a host from (9,
        // 19) to (101, 62) becomes (0, 0) to (370, 62).
        if (i == topmost_ && !IsEmpty(band_)) {
            rect.left = 0;
            rect.top = 0;
            rect.right = band_.right - band_.left;
            rect.bottom = std::max(rect.bottom, band_.bottom - band_.top);
        }
        std::unique_ptr<ControlRecord> host = MakeHostRecord(dialog_, name, rect);
        // Inserting invalidates iterators into the chain, so the position is looked up by record
        // pointer for each group.
        chain.insert(std::find(chain.begin(), chain.end(), groups[i].members.front()), host.get());
        added.push_back(std::move(host));
        inserted = true;
    }
    // With no group to widen, the band still gets a host, one without members.
    if (groups.empty() && !IsEmpty(band_)) {
        std::unique_ptr<ControlRecord> host = MakeHostRecord(dialog_, kGlassHostName, band_);
        chain.insert(chain.begin(), host.get());
        added.push_back(std::move(host));
        inserted = true;
    }
    return inserted;
}
