#pragma once
// The InstancesList control: a report list ("SysListView32", empty text)
// of the package's side-by-side instances, in which the user picks one for
// the instance manager (MultipleInstances). Installed mode lists the
// installed instances (name, version, location); new-instance mode
// (TW_ControlEx bit 0x4000) those not installed, by their InstancesId. A
// selected row becomes the manager's chosen instance of the mode and sets
// TW_INSTANCE_SELECTED to "1"; losing the selection empties it (the manager
// keeps its choice). The rows point at the manager's entries, which live as
// long as the manager. No property of its own.
//
// Threads: DdxLoad may run on a publishing thread and reaches the window by
// messages; the selection notifications run on the UI thread.
#include "stubs/setup/controls/generic/GenericListViewControl.h"
#include <windows.h>
#include <commctrl.h>
#include <string>
#include <vector>

class MultipleInstances;
struct InstanceInfo;

class InstancesListControl : public GenericListViewControl {
public:
    InstancesListControl(ControlHost* host, NativeControl* parent);
    ~InstancesListControl() override;

    // Reflected LVN_ITEMCHANGED of the own window (OnItemChanged, answer 0),
    // then the list base. Exceptions are presented with the dialog as owner.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // kStyle through the list base's adjustments, never sorted; Sunken (0x4)
    // adds WS_EX_STATICEDGE; full-row selection and label tips.
    void Create() override;
    // The list base's Init, then one column per number of the text.
    void Init() override;
    // The rows of the mode anew, the first one selected. True.
    bool DdxLoad() override;
    // No exchange with a property: true.
    bool UpdateFromProperty() override { return true; }
    bool HasTooltip() override { return false; }
    std::wstring GetName() const override { return L"InstancesList"; }

    // The column widths for the text's numbers: column 0 at least
    // kMinFirstColumn, -1 left to the list.
    static std::vector<int> ColumnWidths(const std::vector<int32_t>& numbers);
    // The titles: text split at ",", one per column (missing ones empty).
    static std::vector<std::wstring> ColumnTitles(const std::wstring& text, size_t columns);
    // The row texts of an entry in the mode; false when the mode does not
    // list it.
    static bool RowTexts(const InstanceInfo& entry, bool newInstanceMode, std::vector<std::wstring>& texts);

    bool IsNewInstanceMode() const { return newInstanceMode_; }
    // The entry of a row, or null.
    InstanceInfo* GetRowEntry(int row) const;

    static constexpr DWORD kStyle = 0x46B3800D;
    static constexpr int32_t kAttributeSunken = 0x4;
    static constexpr int32_t kExAttributeNewInstance = 0x4000;
    static constexpr int kMinFirstColumn = 120;

private:
    void Fill();
    void OnItemChanged(const NMLISTVIEW& change);
    void PublishSelected(bool chosen);
    void SelectFirstRow();
    HWND DialogWindow();
    bool newInstanceMode_ = false;
};
