#pragma once
// The QuickSelectionTree control: the feature tree of the SelectionTree with
// a check box in front of every feature instead of the state menu. Checking
// requests local for the feature and all its descendants (hidden ones too),
// unchecking absent; a local feature with a descendant that is not local
// shows a partly checked box. A feature that cannot be absent stays checked.
// The selection events and properties are those of the SelectionTree.
//
// Check states (the state image index): 0 no box (before the first
// refresh), 1 unchecked, 2 checked, 3 partly checked. The check boxes come
// from the Binary strip TW_TREE_CHECK_BOX_IMAGES names, else the themed
// system boxes; the item icons from TW_TREE_ITEMS_IMAGES, else bitmap 10125
// (0 installed, 1 not installed).
//
// Threads: DdxLoad and Reset may run on a publishing thread and reach the
// window by messages; the notifications and the check changes run on the UI
// thread.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/controls/CheckBoxImageSource.h"
#include "stubs/setup/controls/FeatureSelectionModel.h"
#include "stubs/setup/controls/generic/GenericTreeViewControl.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include <windows.h>
#include <commctrl.h>
#include <memory>

class QuickSelectionTreeControl : public GenericTreeViewControl, private FeatureItemInserter {
public:
    QuickSelectionTreeControl(ControlHost* host, NativeControl* parent);
    // The kept check boxes go back while the window exists, then the window
    // goes before the other image lists.
    ~QuickSelectionTreeControl() override;

    // Space (also without a selected item), kCheckChanged, the reflected
    // NM_CLICK and TVN_SELCHANGED; then the tree base. Exceptions of the
    // key, click and selection handlers are presented with the dialog as
    // owner.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // kStyle through AdjustCreateStyles, text "QuickSelectionTree".
    void Create() override;
    // As the SelectionTree: the tree base's Init, then the cache's level
    // conditions re-evaluated.
    void Init() override;
    // As the SelectionTree: unsubscribed, then the selection properties
    // cleared.
    void UnsubscribeEvents() override;
    // Images and items, then the first root item selected (its change
    // handled as any other). Never sets Loaded, so the control's
    // ControlEvent rows never run. True.
    bool DdxLoad() override;
    // The recorded states requested again, the selection properties
    // cleared, the selection published again. True.
    bool Reset() override;

    // Check state and icon of every item from its feature's state.
    void RefreshStates();
    // Flips the item's box (a checked feature that cannot be absent stays)
    // and sends kCheckChanged for it.
    void ToggleCheck(HTREEITEM item);
    // Requests the state the item's box now shows for its subtree, then
    // publishes the selection and selects the item.
    void OnCheckChanged(HTREEITEM item);
    void OnSelectionChanged();

    // The item's state image index.
    int CheckStateOf(HTREEITEM item) const;
    // The check state and icon of an effective state (kPartlyLocal
    // included).
    static int CheckStateOfFeature(int state);
    static int IconOfFeature(int state);

    FeatureSelectionModel& GetModel() { return model_; }

    static constexpr DWORD kStyle = 0x46B30035;
    static constexpr UINT kCheckChanged = WM_USER + 100;
    static constexpr int kIconsBitmapId = 10125;
    static constexpr int kIconSize = 16;

private:
    HTREEITEM InsertFeatureItem(FeatureRecord& feature, HTREEITEM parent, HTREEITEM insertAfter) override;
    void LoadImagesAndTree();
    void LoadItemImages(COLORREF fill);
    void CreateThemedCheckImages();
    void OnItemChanged(HTREEITEM item, FeatureRecord& feature);
    void OnClick();
    HTREEITEM SelectedItem() const;
    HWND OwnerWindow();

    FeatureSelectionModel model_;
    std::unique_ptr<CheckBoxImageSource> checkImages_;
    EventPublisher publisher_;
    ScopedImageList binaryItemImages_;
    ScopedImageList resourceItemImages_;
    ScopedImageList themedCheckImages_;
};
