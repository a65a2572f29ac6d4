#pragma once
// The feature logic of the feature-selection trees: builds a tree's items
// from FeatureTableCache, records the features' initial states and folders,
// requests state changes from the installer session (TwSetFeatureState) and
// publishes the selection events and the seven selection properties.
//
// Threads: the UI thread only; the tree window is reached directly. A state
// request waits for the installer session while serving sent messages, so
// the session may send to this thread's windows meanwhile.
#include "stubs/setup/eventsystem/FeatureRecord.h"
#include "stubs/setup/eventsystem/SelectionBrowseEventHandler.h"
#include <windows.h>
#include <commctrl.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class EventDispatcher;
class MsiDbSupport;

// The tree control's part of building the items.
class FeatureItemInserter {
public:
    // Inserts the feature's item under parent after insertAfter, with its
    // state icon, and enters it into the model's item map; the item or null.
    virtual HTREEITEM InsertFeatureItem(FeatureRecord& feature, HTREEITEM parent, HTREEITEM insertAfter) = 0;

protected:
    ~FeatureItemInserter() = default;
};

class FeatureSelectionModel {
public:
    // Trees' own state: local while a descendant is not local.
    static constexpr int kPartlyLocal = 100;

    struct InitialState {
        std::wstring feature;
        int installed;
        int action;
    };

    // Neither is owned; both may be null (nothing is read or published
    // then). Subscribes the browse handler (with a dispatcher).
    FeatureSelectionModel(MsiDbSupport* db, EventDispatcher* dispatcher);
    FeatureSelectionModel(const FeatureSelectionModel&) = delete;
    FeatureSelectionModel& operator=(const FeatureSelectionModel&) = delete;

    // The tree window the items live in and who inserts them.
    void SetTree(HWND tree, FeatureItemInserter* inserter);

    // Gives the visible features of the cache their items in passes until
    // a pass needs no other (or places nothing: a parent that never gets
    // an item cannot loop). Records each newly placed feature's states and
    // the first value of each Directory_ property. Features that have items
    // from an earlier load keep them and their recorded states.
    void LoadTree();
    // The feature's item or null; again is set when its parent has no item
    // yet (Placed then stays clear). A feature under a hidden, missing or
    // cyclic ancestor is placed without an item.
    HTREEITEM TryInsertFeature(FeatureRecord& feature, bool& again);

    // SelectionSize with the formatted cost text of the feature (and of its
    // direct children when it has some).
    void PublishSelectionSize(HTREEITEM item, const FeatureRecord& feature);
    // SelectionAction with the UIText of "Sel" + installed + effective name.
    void PublishSelectionAction(const FeatureRecord& feature);
    // SelectionPathOn "True"/"False"; nothing once the product is installed.
    void PublishSelectionPathOn(const FeatureRecord& feature, const std::wstring& path);
    // The six selection properties of the feature and its direct children.
    void PublishSelectionProperties(HTREEITEM item, const FeatureRecord& feature);

    // Requests the state for the feature and every descendant (hidden ones
    // too), whatever states they allow.
    void SetFeatureStateAll(const FeatureRecord& feature, int state);
    // TwSetFeatureState (feature, state): applied when it returns.
    void RequestFeatureState(const std::wstring& feature, int state);
    // The names of every descendant, each once, from the ordered list.
    static std::vector<std::wstring> CollectDescendants(const std::wstring& name);

    // The action state, or the installed state when no action is set;
    // unknown (-1) when the session does not know the feature.
    int EffectiveState(const FeatureRecord& feature);
    // False when the item's feature is not local, else whether every child
    // is a local subtree.
    bool IsLocalSubtree(HTREEITEM item);

    struct IconChange {
        HTREEITEM item;
        int icon;
    };
    // The items whose icon differs from their state's: the state's first
    // icon (local with a child that is not a local subtree counts as partly
    // local), the second for the selected item; a state outside the table
    // gives icon 0. One walk over the tree and one state query per feature,
    // so a deep tree costs what a flat one does.
    std::vector<IconChange> IconChanges(HTREEITEM selected);

    // |kilobytes| as "<n>[.<f>]<unit>" with the session's UIText of "KB",
    // "MB" or "GB" (the fraction is the remainder in the lower unit / 10).
    static std::wstring FormatSize(int64_t kilobytes, MsiDbSupport* db);
    // 1 "Advertise", 2 and -1 "Absent", 3 "Local", 4 "Network", else empty.
    static std::wstring StateName(int state);
    // The first icon of a state's pair (0 for a state outside the table).
    static int IconOfState(int state);
    // The menu's entries for the valid-state bits and the effective state.
    struct MenuEntry {
        UINT id;  // 0: a separator
        const wchar_t* uiTextKey;
        bool checked;
    };
    static std::vector<MenuEntry> MenuEntries(int validStates, int state);

    // Requests every recorded state and sets every recorded folder back.
    void RestoreInitialState();
    // The seven selection properties set empty.
    void ClearSelectionProperties();

    // The item's feature, or null.
    FeatureRecord* ItemFeature(HTREEITEM item) const;
    HTREEITEM FirstChild(HTREEITEM item) const;
    HTREEITEM NextSibling(HTREEITEM item) const;

    std::map<std::wstring, HTREEITEM>& ItemMap() { return itemMap_; }
    const std::vector<InitialState>& InitialStates() const { return initialStates_; }
    const std::map<std::wstring, std::wstring>& InitialPaths() const { return initialPaths_; }
    MsiDbSupport* Db() const { return db_; }
    EventDispatcher* Dispatcher() const { return dispatcher_; }
    void Publish(const Event& event);
    void SetProperty(const std::wstring& name, const std::wstring& value);

private:
    struct ChildSums {
        int count = 0;
        int installing = 0;
        int64_t kilobytes = 0;
    };
    ChildSums SumChildren(HTREEITEM item);
    void RecordPlaced(const FeatureRecord& feature);

    MsiDbSupport* db_;
    EventDispatcher* dispatcher_;
    SelectionBrowseEventHandler browseHandler_;
    HWND tree_ = nullptr;
    FeatureItemInserter* inserter_ = nullptr;
    std::map<std::wstring, HTREEITEM> itemMap_;
    std::vector<InitialState> initialStates_;
    std::map<std::wstring, std::wstring> initialPaths_;
};
