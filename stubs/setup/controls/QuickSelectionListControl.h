#pragma once
// The QuickSelectionList control: the package's top-level features as one
// flat list ("SysListView32", text "QuickSelectionList") with a check box in
// front of each, the feature's title as text, an optional icon (the Icon
// row that property "TwFeatIco"<feature> names) and its description as
// tip. Every check change requests the feature's state at once
// (TwSetFeatureState) and republishes the counts: TwAllItemsChecked (checked,
// rows) and the property "TwChecked"<property> (checked). The control's
// property holds the number of rows. Rows never show as selected.
//
// Modes, the first TW_ControlEx bit set of:
//   0x800  features not installed locally; checked = local
//   0x1000 features installed locally; checked = absent; features that
//          cannot be absent are check-all rows
//   0x1    features installed locally, no check boxes (the bit always
//          removes the boxes and the click toggling)
//   none   every top-level feature; checked = local
// Outside 0x1 and 0x1000 a feature that cannot be absent gets no row.
//
// Threads: DdxLoad and the select-all event may run on a publishing thread
// and reach the window by messages; the notifications run on the UI thread.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/controls/CheckBoxImageSource.h"
#include "stubs/setup/controls/FeatureSelectionModel.h"
#include "stubs/setup/controls/generic/GenericListViewControl.h"
#include "stubs/setup/eventsystem/FeatureRecord.h"
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QuickSelectionListControl : public GenericListViewControl {
public:
    QuickSelectionListControl(ControlHost* host, NativeControl* parent);
    // The kept check boxes go back while the window exists, then the window
    // goes before the icon list.
    ~QuickSelectionListControl() override;

    // From the own window: LVN_ITEMCHANGED (check change, then every row
    // deselected), NM_DBLCLK (the control's rows), NM_CLICK and NM_RCLICK
    // (a click on a row beside its box toggles it; the focus goes to the
    // dialog), LVN_GETINFOTIPW (the description, cut to the buffer). Then
    // the list base. Exceptions are presented with the dialog as owner.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // kStyle through the list base's adjustments (never sorted); 32 or 48
    // pixel icons (Control attributes 0x400000, with 0x200000 for 48) make
    // it a LVS_LIST view.
    void Create() override;
    // The list base's Init, check boxes (not with bit 0x1), info tips, the
    // picture's check boxes, the one column.
    void Init() override;
    // The rows of the mode, their icons and check marks; the property set to
    // the row count when it differs; the counts published. True.
    bool DdxLoad() override;
    // No exchange with the property: true.
    bool UpdateFromProperty() override;

    // 5063 checks (Value not 0) or unchecks every row, the counts published
    // once at the end, not per row; the rest as every control.
    bool OnEvent(const Event& event) override;
    void Unsubscribe(EventDispatcher* dispatcher) override;
    std::wstring GetName() const override { return L"QuickSelectionList"; }

    // The mode's rule for a row: listed at all, and checked at load.
    struct RowChoice {
        bool listed;
        bool checked;
    };
    static RowChoice ChooseRow(int32_t exAttributes, int installed, int effective);
    // The state a check change requests: 3 or 2.
    static int RequestedState(int32_t exAttributes, bool checked);
    // The tip text: at most size - 1 characters, then a NUL.
    static void CopyTip(const std::wstring& text, wchar_t* buffer, int size);

    const std::vector<FeatureRecord>& GetRows() const { return rows_; }
    const std::set<int>& GetChecked() const { return checked_; }
    const std::set<int>& GetCheckAllRows() const { return checkAll_; }
    int GetIconSize() const { return iconSize_; }
    bool IsRowChecked(int row) const;
    void SetRowChecked(int row, bool checked);

    static constexpr DWORD kStyle = 0x46B3404D;
    static constexpr int32_t kModeNotInstalled = 0x800;
    static constexpr int32_t kModeInstalledRemove = 0x1000;
    static constexpr int32_t kModeNoCheckBoxes = 0x1;

protected:
    // Every control's four, then 5063.
    const EventId* GetEventIds() const override;

private:
    // Raises a counter for its scope.
    class CounterScope {
    public:
        explicit CounterScope(std::atomic<int>& counter) : counter_(counter) { ++counter_; }
        ~CounterScope() { --counter_; }
        CounterScope(const CounterScope&) = delete;
        CounterScope& operator=(const CounterScope&) = delete;

    private:
        std::atomic<int>& counter_;
    };

    void TryAddFeature(FeatureRecord& feature);
    void AddRow(const FeatureRecord& feature);
    void FillRows();
    // True when the notification of the own window was handled.
    bool OnOwnNotify(NMHDR& header);
    void OnCheckChanged(const NMLISTVIEW& change);
    void PublishFeatureState(int row, bool checked);
    void PublishCheckedCount();
    void ClearSelection();
    bool OnClick(const NMITEMACTIVATE& click);
    void OnGetInfoTip(NMLVGETINFOTIPW& tip);
    HWND DialogWindow();

    FeatureSelectionModel model_;
    std::unique_ptr<CheckBoxImageSource> checkImages_;
    ScopedImageList icons_;
    int iconSize_ = 16;
    std::vector<FeatureRecord> rows_;
    std::set<int> initiallyChecked_;
    std::set<int> checked_;
    std::set<int> checkAll_;
    std::atomic<int> selectAll_{0};
    std::atomic<int> uncheckGuard_{0};
    bool clearingSelection_ = false;
};
