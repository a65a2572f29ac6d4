/*
 * Keeps a feature tree, the session's feature states and the dialog's events in step. LoadTree has
 * the inserter from SetTree create items whose lParam leads back to the cached feature, and
 * records the states and folders that RestoreInitialState later asks for again. For a selected
 * item the Publish methods read states and costs from the database and send texts and properties
 * through the dispatcher. State changes go out as requests; IconChanges compares the items' icons
 * with the states now in force and leaves applying the differences to its caller. SetTree must
 * come before LoadTree, or features are placed without items.
 */
#include "stubs/setup/controls/FeatureSelectionModel.h"

#include "stubs/setup/controls/EnsureCosting.h"
#include "stubs/setup/controls/PublishServingMessages.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include <msi.h>
#include <msiquery.h>
#include <set>

namespace {

// Windows Installer's own state numbers. MenuEntries also uses 1 to 4 as bit positions; kUnknown
// is negative and must not be shifted.
constexpr int kAdvertised = INSTALLSTATE_ADVERTISED;
constexpr int kAbsent = INSTALLSTATE_ABSENT;
constexpr int kLocal = INSTALLSTATE_LOCAL;
constexpr int kSource = INSTALLSTATE_SOURCE;
constexpr int kUnknown = INSTALLSTATE_UNKNOWN;
// The verbatim SetProperty of a folder on reset.
constexpr EventId kSetPropertyVerbatim = EventIds::SetPropertyVerbatim;

// ClearSelectionProperties empties these names. They must match the ones in
// PublishSelectionProperties letter for letter, or an old value stays behind. The last one, the
// path, is not set there.
const wchar_t* const kSelectionProperties[] = {
    L"MsiSelectionTreeSelectedFeature",   L"MsiSelectionTreeSelectedAction",
    L"MsiSelectonTreeChildrenCount",      L"MsiSelectionTreeInstallingChildrenCount",
    L"MsiSelectionTreeSelectedCost",      L"MsiSelectionTreeChildrenCost",
    L"MsiSelectionTreeSelectedPath",
};

// Advertised counts as installing; absent and unknown do not.
bool IsInstalling(int state) { return state == kAdvertised || state == kLocal || state == kSource; }

// Zero counts as Pos. The word goes into a UIText key, since FormatSize drops the sign and the
// chosen text has to express it.
const wchar_t* Sign(int64_t kilobytes) { return kilobytes < 0 ? L"Neg" : L"Pos"; }

}  // namespace

FeatureSelectionModel::FeatureSelectionModel(MsiDbSupport* db, EventDispatcher* dispatcher)
    : db_(db), dispatcher_(dispatcher), browseHandler_(dispatcher, db) {
    browseHandler_.Subscribe(dispatcher);
}

void FeatureSelectionModel::SetTree(HWND tree, FeatureItemInserter* inserter) {
    tree_ = tree;
    inserter_ = inserter;
}

void FeatureSelectionModel::Publish(const Event& event) {
    if (dispatcher_)
        dispatcher_->Publish(event);
}

void FeatureSelectionModel::SetProperty(const std::wstring& name, const std::wstring& value) {
    Publish(Event(EventIds::SetProperty, name, value));
}

void FeatureSelectionModel::LoadTree() {
    // A later load keeps what the first one recorded: features that keep
    // their items are not placed again, and re-recording would leave only
    // the hidden ones for a reset to restore.
    if (itemMap_.empty())
        initialStates_.clear();
    // Makes every cached feature due again, including hidden ones from an earlier load;
    // RecordPlaced skips those it already knows.
    FeatureTableCache::ClearPlacedFlags();
    bool again = true;
    while (again) {
        again = false;
        bool placedAny = false;
        for (FeatureRecord* feature : FeatureTableCache::OrderedFeatures()) {
            if (feature->Placed)
                continue;
            // A child may stand before its parent in the list and then has to wait. For the order
            // C (under B), B (under A), A, the first pass places A, the second B and the third C,
            // which leaves again false.
            TryInsertFeature(*feature, again);
            if (feature->Placed) {
                placedAny = true;
                RecordPlaced(*feature);
            }
        }
        // A parent whose insertion failed is marked placed but has no item, so its children would
        // ask for another pass forever. A pass without progress ends that.
        if (!placedAny)
            break;
    }
}

void FeatureSelectionModel::RecordPlaced(const FeatureRecord& feature) {
    // Hidden features are placed anew at each load. The first record must win, since by a later
    // load the states may already carry the user's choices.
    for (const InitialState& recorded : initialStates_) {
        if (recorded.feature == feature.Feature)
            return;
    }
    int installed = kUnknown;
    int action = kUnknown;
    if (db_)
        db_->GetFeatureState(feature.Feature, installed, action);
    initialStates_.push_back({feature.Feature, installed, action});
    // Several features can share one directory property; its value is read once, at the first of
    // them.
    if (!feature.Directory_.empty() && !initialPaths_.count(feature.Directory_))
        initialPaths_[feature.Directory_] = db_ ? db_->GetProperty(feature.Directory_) : std::wstring();
}

HTREEITEM FeatureSelectionModel::TryInsertFeature(FeatureRecord& feature, bool& again) {
    const auto existing = itemMap_.find(feature.Feature);
    // Placed stays clear here, so LoadTree does not record a feature that kept its item.
    if (existing != itemMap_.end())
        return existing->second;
    // A Display of 0 or a Level of 0 is enough to hide a feature.
    const bool shown = feature.Display != 0 && feature.Level != 0;
    if (feature.Feature_Parent.empty()) {
        // Placed means settled, not visible: it is set for hidden features too, so that later
        // passes leave them alone.
        feature.Placed = true;
        return shown && inserter_ ? inserter_->InsertFeatureItem(feature, TVI_ROOT, TVI_LAST) : nullptr;
    }
    // Bounded by the number of features: a missing or cyclic parent hides
    // the feature as a hidden ancestor does.
    if (!FeatureTableCache::AncestorsShown(feature)) {
        feature.Placed = true;
        return nullptr;
    }
    const auto parent = itemMap_.find(feature.Feature_Parent);
    if (parent == itemMap_.end()) {
        again = true;
        return nullptr;
    }
    // Siblings are kept in ascending Display order. Among items with 2, 4 and 6, a feature with 5
    // goes after 4; one with 4 goes after 2, before its equal. If no sibling is smaller, TVI_FIRST
    // stays and the item leads.
    HTREEITEM insertAfter = TVI_FIRST;
    for (HTREEITEM child = FirstChild(parent->second); child; child = NextSibling(child)) {
        const FeatureRecord* sibling = ItemFeature(child);
        if (!sibling || sibling->Display >= feature.Display)
            break;
        insertAfter = child;
    }
    feature.Placed = true;
    return shown && inserter_ ? inserter_->InsertFeatureItem(feature, parent->second, insertAfter) : nullptr;
}

FeatureRecord* FeatureSelectionModel::ItemFeature(HTREEITEM item) const {
    if (!tree_ || !item)
        return nullptr;
    TVITEMW data = {};
    data.mask = TVIF_PARAM | TVIF_HANDLE;
    data.hItem = item;
    if (!SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)))
        return nullptr;
    // The item holds a bare pointer into the feature cache, so the record must stay where it is
    // for as long as the item exists.
    return reinterpret_cast<FeatureRecord*>(data.lParam);
}

HTREEITEM FeatureSelectionModel::FirstChild(HTREEITEM item) const {
    if (!tree_)
        return nullptr;
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM FeatureSelectionModel::NextSibling(HTREEITEM item) const {
    if (!tree_)
        return nullptr;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
}

int FeatureSelectionModel::EffectiveState(const FeatureRecord& feature) {
    int installed = kUnknown;
    int action = kUnknown;
    if (!db_ || !db_->GetFeatureState(feature.Feature, installed, action))
        return kUnknown;
    // An unknown action means that no change is requested, so the installed state still holds.
    return action == kUnknown ? installed : action;
}

// Stops at the first item that is not local. Only items in the tree are visited, so a hidden
// subfeature does not count.
bool FeatureSelectionModel::IsLocalSubtree(HTREEITEM item) {
    const FeatureRecord* feature = ItemFeature(item);
    if (!feature || EffectiveState(*feature) != kLocal)
        return false;
    for (HTREEITEM child = FirstChild(item); child; child = NextSibling(child)) {
        if (!IsLocalSubtree(child))
            return false;
    }
    return true;
}

std::vector<FeatureSelectionModel::IconChange> FeatureSelectionModel::IconChanges(HTREEITEM selected) {
    // parent is an index and not a pointer, because nodes may move its elements as it grows.
    // localSubtree starts true and is only ever lowered.
    struct Node {
        HTREEITEM item;
        const FeatureRecord* feature;
        int image;
        int selectedImage;
        size_t parent;
        int state = kUnknown;
        bool localSubtree = true;
        bool partly = false;
    };
    constexpr size_t kNoParent = static_cast<size_t>(-1);
    std::vector<Node> nodes;
    std::vector<IconChange> changes;
    if (!tree_)
        return changes;
    // Preorder: a parent stands before its children, so a backward pass
    // sees every child before its parent.
    std::vector<std::pair<HTREEITEM, size_t>> pending{{TreeView_GetRoot(tree_), kNoParent}};
    while (!pending.empty()) {
        const auto next = pending.back();
        pending.pop_back();
        if (!next.first)
            continue;
        TVITEMW data = {};
        data.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        data.hItem = next.first;
        if (!SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)))
            continue;
        nodes.push_back({next.first, reinterpret_cast<const FeatureRecord*>(data.lParam), data.iImage,
                         data.iSelectedImage, next.second});
        // The last entry pushed is taken first, so the child goes on after the sibling and an
        // item's whole subtree comes before its next sibling. Null items are pushed as well and
        // dropped when taken.
        pending.push_back({NextSibling(next.first), next.second});
        pending.push_back({FirstChild(next.first), nodes.size() - 1});
    }
    for (Node& node : nodes)
        node.state = node.feature ? EffectiveState(*node.feature) : kUnknown;
    // Carries a non-local state up to the root. With A and B local and C absent in a chain A, B,
    // C, C marks B as partly local, B then marks A, and the icons are 2, 2 and 4. An item without
    // a feature counts as not local.
    for (size_t i = nodes.size(); i-- > 0;) {
        Node& node = nodes[i];
        node.localSubtree = node.localSubtree && node.state == kLocal;
        if (node.parent == kNoParent)
            continue;
        Node& parent = nodes[node.parent];
        if (!node.localSubtree) {
            parent.localSubtree = false;
            parent.partly = true;
        }
    }
    for (const Node& node : nodes) {
        if (!node.feature)
            continue;
        // Only a local feature can become partly local; an absent one keeps its icon whatever its
        // children are.
        const int state = node.state == kLocal && node.partly ? kPartlyLocal : node.state;
        const bool known = state == kLocal || state == kPartlyLocal || state == kAbsent || state == kUnknown ||
                           state == kAdvertised || state == kSource;
        // The selected item takes the odd icon of the pair: partly local and selected gives 2 + 1
        // = 3. A state outside the table stays at 0, selected or not.
        const int icon = IconOfState(state) + (known && node.item == selected ? 1 : 0);
        // The tree keeps a separate image for the selected look, so both must equal the icon for
        // the item to be left alone.
        if (node.image != icon || node.selectedImage != icon)
            changes.push_back({node.item, icon});
    }
    return changes;
}

// Adds up direct children only, and only those with an item: neither hidden features nor
// grandchildren enter the sums. Without a database the cost stays 0.
FeatureSelectionModel::ChildSums FeatureSelectionModel::SumChildren(HTREEITEM item) {
    ChildSums sums;
    for (HTREEITEM child = FirstChild(item); child; child = NextSibling(child)) {
        const FeatureRecord* feature = ItemFeature(child);
        if (!feature)
            continue;
        ++sums.count;
        if (IsInstalling(EffectiveState(*feature)))
            ++sums.installing;
        if (db_)
            sums.kilobytes += db_->GetFeatureCost(feature->Feature, 0);
    }
    return sums;
}

void FeatureSelectionModel::PublishSelectionProperties(HTREEITEM item, const FeatureRecord& feature) {
    SetProperty(L"MsiSelectionTreeSelectedFeature", feature.Feature);
    // Each property goes out as its own event. The action is sent as a number, so a local feature
    // gives "3" and an unknown one "-1".
    SetProperty(L"MsiSelectionTreeSelectedAction", std::to_wstring(EffectiveState(feature)));
    const ChildSums children = SumChildren(item);
    SetProperty(L"MsiSelectonTreeChildrenCount", std::to_wstring(children.count));
    SetProperty(L"MsiSelectionTreeInstallingChildrenCount", std::to_wstring(children.installing));
    // Twice the kilobytes: 512-byte units, as the installer's cost figures.
    SetProperty(L"MsiSelectionTreeChildrenCost", std::to_wstring(children.kilobytes * 2));
    const int64_t own = db_ ? db_->GetFeatureCost(feature.Feature, 0) : 0;
    SetProperty(L"MsiSelectionTreeSelectedCost", std::to_wstring(own * 2));
}

void FeatureSelectionModel::PublishSelectionSize(HTREEITEM item, const FeatureRecord& feature) {
    if (!db_)
        return;
    // Feature costs depend on the installer's costing, so this comes before the first cost is
    // read.
    EnsureCosting(db_, dispatcher_);
    const int64_t own = db_->GetFeatureCost(feature.Feature, 0);
    ScopedMsiHandle record;
    if (FirstChild(item)) {
        const ChildSums children = SumChildren(item);
        // The signs pick one of four templates: an own cost of 500 and a children's cost of -20
        // give "SelParentCostPosNeg".
        const std::wstring key = std::wstring(L"SelParentCost") + Sign(own) + Sign(children.kilobytes);
        record.Reset(MsiCreateRecord(4));
        // Field 0 is the template and the others fill its placeholders: [1] own cost, [2]
        // installing children, [3] all children counted, [4] the children's cost.
        MsiRecordSetStringW(record.Get(), 0, FeatureTableCache::LookupUiText(key).c_str());
        MsiRecordSetStringW(record.Get(), 1, FormatSize(own, db_).c_str());
        MsiRecordSetInteger(record.Get(), 2, children.installing);
        MsiRecordSetInteger(record.Get(), 3, children.count);
        MsiRecordSetStringW(record.Get(), 4, FormatSize(children.kilobytes, db_).c_str());
    } else {
        // A feature without child items has a shorter template with the own cost as its only
        // field.
        const std::wstring key = std::wstring(L"SelChildCost") + Sign(own);
        record.Reset(MsiCreateRecord(1));
        MsiRecordSetStringW(record.Get(), 0, FeatureTableCache::LookupUiText(key).c_str());
        MsiRecordSetStringW(record.Get(), 1, FormatSize(own, db_).c_str());
    }
    // If no record could be created, the event still goes out, with an empty text.
    const std::wstring text = record.IsValid() ? db_->FormatRecord(record.Get()) : std::wstring();
    // Closes the record before subscribers run, so the handle is not held during their work.
    record.Reset();
    Publish(Event(EventIds::SelectionSize, text));
}

void FeatureSelectionModel::PublishSelectionAction(const FeatureRecord& feature) {
    int installed = kUnknown;
    int action = kUnknown;
    if (db_)
        db_->GetFeatureState(feature.Feature, installed, action);
    const int effective = action == kUnknown ? installed : action;
    // A feature installed as absent with a requested local action gives "SelAbsentLocal"; a local
    // one with no action gives "SelLocalLocal".
    const std::wstring key = L"Sel" + StateName(installed) + StateName(effective);
    Publish(Event(EventIds::SelectionAction, FeatureTableCache::LookupUiText(key)));
}

void FeatureSelectionModel::PublishSelectionPathOn(const FeatureRecord& feature, const std::wstring& path) {
    if (!db_ || db_->IsInstalled())
        return;
    const bool on = EffectiveState(feature) != kAbsent && !path.empty();
    Publish(Event(EventIds::SelectionPathOn, on ? L"True" : L"False"));
}

void FeatureSelectionModel::RequestFeatureState(const std::wstring& feature, int state) {
    Event request(EventIds::TwSetFeatureState, feature);
    request.Value = state;
    request.Param3 = state;
    PublishServingMessages(dispatcher_, request);
}

// The feature itself is requested first, then its descendants. Their names are copied into a list
// before the first of their requests, so no cache pointer from that walk is held while messages
// are served.
void FeatureSelectionModel::SetFeatureStateAll(const FeatureRecord& feature, int state) {
    RequestFeatureState(feature.Feature, state);
    for (const std::wstring& name : CollectDescendants(feature.Feature))
        RequestFeatureState(name, state);
}

// Follows the parent names in the cache and not the tree items, which is how hidden features are
// found. The seen set gives each name once and ends a cycle; each name taken from the stack costs
// one pass over the whole list.
std::vector<std::wstring> FeatureSelectionModel::CollectDescendants(const std::wstring& name) {
    std::vector<std::wstring> result;
    std::set<std::wstring> seen;
    std::vector<std::wstring> stack{name};
    while (!stack.empty()) {
        const std::wstring top = stack.back();
        stack.pop_back();
        for (const FeatureRecord* feature : FeatureTableCache::OrderedFeatures()) {
            // The start is never its own descendant, even in a cycle.
            if (feature->Feature_Parent != top || feature->Feature == name || !seen.insert(feature->Feature).second)
                continue;
            result.push_back(feature->Feature);
            stack.push_back(feature->Feature);
        }
    }
    return result;
}

std::wstring FeatureSelectionModel::FormatSize(int64_t kilobytes, MsiDbSupport* db) {
    const int64_t k = kilobytes < 0 ? -kilobytes : kilobytes;
    const wchar_t* unit = L"KB";
    int64_t value = k;
    int64_t fraction = 0;
    // A remainder of 512 gives 51 and one of 1000 is capped at 99. Results below 10 become 0,
    // because a single digit behind the point would read as tenths.
    auto fractionOf = [](int64_t amount) {
        const int64_t f = (amount % 1024) / 10;
        return f < 10 ? 0 : (f > 99 ? 99 : f);
    };
    // 10240 stays in KB. 15872 is 15 MB with a remainder of 512, so "15.51" and the MB text;
    // 2621440 is 2560 MB, which gives "2.51" and the GB text. Exactly 1024 MB is still shown in
    // MB.
    if (k > 10240) {
        unit = L"MB";
        fraction = fractionOf(k);
        const int64_t megabytes = k / 1024;
        value = megabytes;
        if (megabytes > 1024) {
            unit = L"GB";
            fraction = fractionOf(megabytes);
            value = k / 1048576;
        }
    }
    std::wstring text = std::to_wstring(value);
    if (fraction > 0)
        text += L"." + std::to_wstring(fraction);
    return text + (db ? db->GetUiText(unit) : std::wstring());
}

// Unknown shares the name of absent, so both lead to the same UIText keys. A state outside the
// table adds nothing to the key.
std::wstring FeatureSelectionModel::StateName(int state) {
    switch (state) {
    case kAdvertised: return L"Advertise";
    case kAbsent:
    case kUnknown: return L"Absent";
    case kLocal: return L"Local";
    case kSource: return L"Network";
    default: return std::wstring();
    }
}

int FeatureSelectionModel::IconOfState(int state) {
    switch (state) {
    case kLocal: return 0;
    case kPartlyLocal: return 2;
    case kAbsent:
    case kUnknown: return 4;
    case kAdvertised: return 6;
    case kSource: return 8;
    default: return 0;
    }
}

std::vector<FeatureSelectionModel::MenuEntry> FeatureSelectionModel::MenuEntries(int validStates, int state) {
    std::vector<MenuEntry> entries;
    // Puts a separator before each group but the first, so the menu neither starts nor ends with
    // one, whichever groups are allowed.
    auto group = [&entries](std::initializer_list<MenuEntry> items) {
        if (!entries.empty())
            entries.push_back({0, nullptr, false});
        entries.insert(entries.end(), items);
    };
    // The mask has one bit per state number. Mask 12 (bits 2 and 3) with state 3 gives 30001
    // checked, 30002, a separator and 30006 unchecked. The entries for all subfeatures are never
    // checked.
    if (validStates & (1 << kLocal))
        group({{30001, L"MenuLocal", state == kLocal}, {30002, L"MenuAllLocal", false}});
    if (validStates & (1 << kSource))
        group({{30003, L"MenuNetwork", state == kSource}, {30004, L"MenuAllNetwork", false}});
    if (validStates & (1 << kAdvertised))
        group({{30005, L"MenuAdvertise", state == kAdvertised}});
    if (validStates & (1 << kAbsent))
        group({{30006, L"MenuAbsent", state == kAbsent || state == kUnknown}});
    return entries;
}

void FeatureSelectionModel::RestoreInitialState() {
    // Asks for the recorded action, or for the installed state where no action was set at load
    // time.
    for (const InitialState& initial : initialStates_)
        RequestFeatureState(initial.feature, initial.action == kUnknown ? initial.installed : initial.action);
    for (const auto& path : initialPaths_) {
        // The property must be set first: SetTargetPath carries only the property's name, not the
        // folder.
        Publish(Event(kSetPropertyVerbatim, path.first, path.second));
        Publish(Event(EventIds::SetTargetPath, path.first));
    }
}

void FeatureSelectionModel::ClearSelectionProperties() {
    for (const wchar_t* name : kSelectionProperties)
        SetProperty(name, std::wstring());
}
