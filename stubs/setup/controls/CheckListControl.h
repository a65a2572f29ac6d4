#pragma once
// The CheckList control: a single-column report list view without header
// ("SysListView32", text "CheckList") with a check box in front of each
// item of its property (its ListBox rows in Order, or the files-in-use
// list). The checked items' Values, joined by the value separator, are the
// property's value; rows never show as selected, only the check marks
// count. Every check change stores the checked values and runs the
// control's ControlEvent rows. The check boxes may come from a picture
// strip named by TW_CHECK_BOX_IMAGES.
//
// Threads: DdxLoad runs on the thread that publishes TwDdxLoad and works on
// the window through messages; the window is emptied before the items are
// replaced, and rows are added only once every item is in place.
#include "stubs/setup/controls/CheckBoxImageSource.h"
#include "stubs/setup/controls/generic/GenericListViewControl.h"
#include "stubs/setup/nativeui/ListItem.h"
#include "stubs/setup/nativeui/ListItemReader.h"
#include <string>
#include <vector>

class CheckListControl : public GenericListViewControl {
public:
    CheckListControl(ControlHost* host, NativeControl* parent);
    // Empties the window before the items go.
    ~CheckListControl() override;

    // From the own window only: LVN_ITEMCHANGING that would select a row is
    // refused (1), any other allowed (0); LVN_ITEMCHANGED -> OnItemSelected
    // for every change. Then the list base.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // kStyle through the attribute adjustments, at the scaled rectangle
    // mapped to the dialog, on the dialog window. Nothing when it already has
    // a window.
    void Create() override;
    // The list base's Init, LVS_EX_CHECKBOXES, the picture's check boxes
    // when there are any (laid on the fill colour of the visual style), the
    // one left-aligned column (width 10, no title).
    void Init() override;
    // With the suppression counter up: the list emptied, the items reloaded,
    // one row each (the formatted Text, or the formatted Value when the Text
    // formats to nothing), the column sized, the property's values checked.
    // True.
    bool DdxLoad() override;

    // Checked: the row's state image is the second one.
    bool IsItemSelected(int row) override;
    // Checks or unchecks the row (state image only, no scrolling).
    void SelectItem(int row, bool select) override;
    // The Value of the item the row carries; false for a row whose parameter
    // is none of the items.
    bool GetRowValue(int row, std::wstring& value) override;

    const std::vector<ListItem>& GetItems() const { return reader_.GetItems(); }
    CheckBoxImageSource& GetCheckImages() { return checkImages_; }

    static constexpr DWORD kStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL |
                                    WS_HSCROLL | WS_GROUP | WS_TABSTOP | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS |
                                    LVS_SINGLESEL | LVS_REPORT;

private:
    // 1 for a change that would select a row, else 0.
    LRESULT OnItemChanging(const NMLISTVIEW& change);
    void OnItemChanged(const NMLISTVIEW& change);

    CheckBoxImageSource checkImages_;
    ListItemReader reader_;
};
