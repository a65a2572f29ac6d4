#pragma once
// The PrerequisiteSelector control: a tree with columns listing the
// package's features that have TW_PreRequisite rows, each with a check box,
// and in the further columns texts made from UIText templates (version
// range, version found, planned action). Checking requests local for the
// feature and every prerequisite item below it, unchecking absent; the
// costing runs before the first request. Mandatory rows (Options "m") show
// a greyed box and ignore clicks and Space.
//
// The window is made as a list view by the list base and handed over to a
// TreeListWindow in Init: from then on the list base's subclass is gone and
// the control reaches its window through the tree-list window.
//
// Check states (the state image index of the 13-image check list): 1
// unchecked, 2 checked, 3 partly checked, 5 to 7 the same greyed.
//
// Mode: TW_BOOTSTRAPPER not empty at construction selects setup mode: the
// items are the setup's own prerequisites (the database support's setup
// options), checking one selects it for the setup. Without setup options
// that mode lists nothing.
//
// UI thread only.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/controls/CheckBoxImageSource.h"
#include "stubs/setup/controls/ColumnTemplate.h"
#include "stubs/setup/controls/PrerequisiteCells.h"
#include "stubs/setup/controls/generic/GenericListViewControl.h"
#include "stubs/setup/controls/generic/TreeListWindow.h"
#include "stubs/setup/eventsystem/FeatureRecord.h"
#include "stubs/setup/eventsystem/PrerequisiteRow.h"
#include <windows.h>
#include <commctrl.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EventDispatcher;
class MsiDbSupport;
class SetupOptions;

class ColumnsTreeControl : public GenericListViewControl, private TreeListNotifySink {
public:
    // Reads the status texts, the column templates and the mode.
    ColumnsTreeControl(ControlHost* host, NativeControl* parent);
    // The window goes while the tree-list window and the check images are
    // still there.
    ~ColumnsTreeControl() override;

    // kStyle through AdjustCreateStyles, WS_EX_STATICEDGE when sunken, no
    // text.
    void Create() override;
    // The list base's Init, then the window handed to the tree-list window
    // (a header when the text has numbers in braces), font, colours and the
    // state images.
    void Init() override;
    // Every item and the header built anew. True.
    bool DdxLoad() override;
    bool HasTooltip() override { return false; }

    // The list base's subclass is gone: these reach the kept window.
    HWND GetWindow() override { return GetListWindow(); }
    HWND GetDisplayWindow() override { return GetListWindow(); }
    void Enable(bool enable) override;
    void Show(bool show) override;
    bool IsVisible() override;
    bool IsEnabled() override;
    bool IsTabStop() override;
    void Redraw() override;
    void MapToDialog(RECT& rect) override;
    void MapFromParent(RECT& rect) override;

    // Check state 1 or 3 becomes 2, 2 becomes 1; any other stays and nothing
    // happens. Otherwise the item is selected and OnCheckChanged runs.
    void ToggleCheck(HTREEITEM item);
    void OnCheckChanged(HTREEITEM item);
    // Check states and the texts of columns 1 and up from the features'
    // states now.
    void RefreshPackageItems();

    // The cells of a feature's row and its check state (mandatory rows
    // greyed).
    PrerequisiteCells ComputePackageCells(const PrerequisiteRow& row, const FeatureRecord& feature, int& check);
    // 2 and -1 give 1, kPartlyLocal 3, any other 6 when mandatory, else 2.
    static int CheckStateOfFeature(int state, bool mandatory);
    // The cells of prerequisite index of options and its check state. A
    // single criterion that yields values and has no result yet gets an
    // empty one.
    PrerequisiteCells ComputeSetupCells(SetupOptions& options, int index, int& check);
    static bool IsMandatory(const PrerequisiteRow& row);

    int CheckStateOf(HTREEITEM item) const;
    TreeListWindow& GetTreeList() { return treeList_; }
    const std::vector<ColumnTemplate>& GetColumnTemplates() const { return templates_; }
    const std::map<std::wstring, HTREEITEM>& GetItemMap() const { return itemMap_; }
    const std::map<int, HTREEITEM>& GetPrerequisiteMap() const { return prerequisiteMap_; }
    bool IsSetupMode() const { return setupMode_; }

    static constexpr DWORD kStyle = 0x46834000;
    static constexpr int32_t kAttributeSunken = 0x4;
    static constexpr int kPartlyLocal = 100;
    static constexpr int kCheckBoxSize = 16;

private:
    LRESULT OnNotify(WPARAM wParam, NMHDR* header, bool& handled) override;

    void AddColumnTemplate(const std::wstring& key);
    void LoadStateImages();
    void CreateThemedCheckImages();
    void SetupColumns();
    void LoadPackagePrerequisites();
    void LoadSetupPrerequisites();
    HTREEITEM InsertSetupItem(SetupOptions& options, HTREEITEM parent, int index);
    void OnSetupCheckChanged(HTREEITEM item, bool checked);
    const PrerequisiteRow* FindPrerequisiteRow(const std::wstring& feature) const;
    const FeatureRecord* FindPrerequisiteAncestor(const FeatureRecord& feature) const;
    HTREEITEM InsertPackageItem(FeatureRecord& feature, HTREEITEM parent, const PrerequisiteRow& row);
    HTREEITEM InsertPrerequisiteItem(bool expanded, HTREEITEM parent, const PrerequisiteCells& cells, int check);
    void SetCheckState(HTREEITEM item, int check);
    void RequestFeatureState(HTREEITEM item, int state);
    void RequestFeatureState(const std::wstring& feature, int state);
    int EffectiveState(const FeatureRecord& feature);
    bool IsLocalSubtree(HTREEITEM item);
    FeatureRecord* ItemFeature(HTREEITEM item) const;
    HWND OwnerWindow();

    MsiDbSupport* db_;
    EventDispatcher* dispatcher_;
    std::unique_ptr<CheckBoxImageSource> checkImages_;
    std::wstring installedText_;
    std::wstring installActionText_;
    std::wstring mandatoryActionText_;
    std::wstring skipActionText_;
    TreeListWindow treeList_;
    bool setupMode_ = false;
    std::vector<ColumnTemplate> templates_;
    ScopedImageList themedCheckImages_;
    bool costed_ = false;
    std::map<std::wstring, HTREEITEM> itemMap_;
    std::map<int, HTREEITEM> prerequisiteMap_;
};
