#pragma once
// The ListBox control: a single-column report list view without header
// ("SysListView32", text "ListBox") filled from the ListBox rows of its
// property, from the FileInUseProcess property, or, when TwIndirectListProperty
// names its property, from the ListBox rows of the list its property's value
// names. Selecting a row stores the row's Value in the property and runs the
// control's ControlEvent rows; a double click runs them again.
//
// Threads: DdxLoad runs on the thread that publishes TwDdxLoad and works on
// the window through messages. The items stay unchanged while the list has
// rows: the window is emptied before the items are replaced, and rows are
// added only once every item is in place.
#include "stubs/setup/controls/generic/GenericListViewControl.h"
#include "stubs/setup/nativeui/ListItem.h"
#include "stubs/setup/nativeui/ListItemReader.h"
#include <string>
#include <vector>

class ListBoxControl : public GenericListViewControl {
public:
    ListBoxControl(ControlHost* host, NativeControl* parent);
    // Empties the window before the items go.
    ~ListBoxControl() override;

    // LVN_ITEMCHANGED that newly selects a row (a focus change of a selected
    // row runs nothing) -> OnItemSelected; NM_DBLCLK -> PublishItemEvents
    // (both only from the own window); then the list base.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // kStyle through the attribute adjustments, at the scaled rectangle
    // mapped to the dialog, on the dialog window. Nothing when it already has
    // a window.
    void Create() override;
    // The list base's Init, then the one left-aligned column (width 10, no
    // title).
    void Init() override;
    // With the suppression counter up: the list emptied, the items reloaded,
    // one row each (the formatted Text, or the formatted Value when the Text
    // is empty), the column sized to the list, the property's selection
    // shown. True.
    bool DdxLoad() override;
    // The Value of the item the row carries; false for a row whose parameter
    // is none of the items.
    bool GetRowValue(int row, std::wstring& value) override;

    // The items of the last load; for tests and the check list.
    const std::vector<ListItem>& GetItems() const { return reader_.GetItems(); }

    static constexpr DWORD kStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL | WS_GROUP |
                                    WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                    LVS_NOCOLUMNHEADER;

private:
    // TwIndirectListProperty equals the record's Property (exactly).
    bool IsIndirectList();
    // The ListBox rows (bound query) whose Property is list, in Order.
    void LoadIndirectItems(const std::wstring& list);
    void HandleNotify(const NMHDR& header);

    ListItemReader reader_;
};
