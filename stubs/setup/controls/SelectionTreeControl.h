#pragma once
// The SelectionTree control: the package's visible features as a tree (the
// FeatureTableCache records, siblings in Display order), each item with the
// icon of its feature's state (bitmap 10106, ten 29x16 icons in pairs: the
// second of a pair for the selected item). A click on an item's icon or
// Space opens the menu of the states the feature may take; a choice asks the
// installer session for the state (TwSetFeatureState), then publishes the
// selection events and properties and runs the control's ControlEvent rows.
// Every selection change publishes SelectionDescription, SelectionSize,
// SelectionAction, SelectionPath(On) or SelectionNoItems and the selection
// properties, and runs the rows (with the save step unless it came from the
// load).
//
// Threads: DdxLoad may run on a publishing thread and reaches the window by
// messages; the notifications, the menu and the publications run on the UI
// thread.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/controls/FeatureSelectionModel.h"
#include "stubs/setup/controls/generic/GenericTreeViewControl.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include <windows.h>
#include <commctrl.h>
#include <atomic>

class SelectionTreeControl : public GenericTreeViewControl, private FeatureItemInserter {
public:
    SelectionTreeControl(ControlHost* host, NativeControl* parent);
    // Destroys the window before the icon list goes.
    ~SelectionTreeControl() override;

    // WM_LBUTTONDOWN on an item's icon, Space, the menu's WM_COMMAND and the
    // reflected TVN_SELCHANGED; then the tree base. Exceptions of these
    // handlers are presented with the dialog as owner.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // kStyle through AdjustCreateStyles at the record's rectangle, text
    // "SelectionTree", on the dialog window.
    void Create() override;
    // The tree base's Init, then the cache's level conditions re-evaluated.
    void Init() override;
    // The NativeControl unsubscription, then the selection properties
    // cleared.
    void UnsubscribeEvents() override;
    // The icon list (made once, when bitmap 10106 is there), the items,
    // then the first root item selected without the save step. True.
    bool DdxLoad() override;
    // The recorded states and folders requested again, the selection
    // properties cleared, the selection published again. True.
    bool Reset() override;

    // Icon of every item from its feature's state: local with a child that
    // is not a local subtree shows partly local; +1 for the selected item.
    void RefreshIcons();
    // The menu of the item's feature at the client point (nothing for an
    // item without feature or when the menu has no entry).
    void ShowContextMenu(HTREEITEM item, POINT clientPoint);
    // Fills the menu for the feature's valid states; false (menu left empty)
    // when they cannot be read.
    bool BuildContextMenu(const FeatureRecord& feature, HMENU menu);
    // 30001..30006 for the selected item.
    void OnMenuCommand(UINT id);
    void OnSelectionChanged();

    FeatureSelectionModel& GetModel() { return model_; }
    HIMAGELIST GetIcons() const { return icons_.Get(); }

    static constexpr DWORD kStyle = 0x46B30035;
    static constexpr UINT kFirstMenuCommand = 30001;
    static constexpr UINT kLastMenuCommand = 30006;
    static constexpr int kIconsBitmapId = 10106;
    static constexpr int kIconWidth = 29;
    static constexpr int kIconHeight = 16;

private:
    HTREEITEM InsertFeatureItem(FeatureRecord& feature, HTREEITEM parent, HTREEITEM insertAfter) override;
    void LoadIcons();
    HTREEITEM SelectedItem() const;
    bool OnLButtonDown(LPARAM lParam);
    // The menu under the item's icon: left of its text, below it.
    void ShowMenuAtItem(HTREEITEM item);
    void PublishRows(bool save);
    HWND OwnerWindow();

    FeatureSelectionModel model_;
    EventPublisher publisher_;
    ScopedImageList icons_;
    // Raised while the load selects the first item: that change runs the
    // rows without the save step. Set on the loading thread, read on the UI
    // thread.
    std::atomic<int> suppression_{0};
};
