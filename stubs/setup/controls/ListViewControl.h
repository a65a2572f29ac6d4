#pragma once
// The ListView control: a list view ("SysListView32", text "ListView") of
// the ListView rows of its property, each with an optional icon from the
// Binary table. The selected rows' Values are the property's value;
// selecting a row stores them and runs the control's ControlEvent rows, a
// double click runs them again. The icon-size attributes choose 16 (report
// view), 32 or 48 pixels (list view).
//
// Threads: DdxLoad runs on the thread that publishes TwDdxLoad and works on
// the window through messages; the window is emptied before the items and
// icons are replaced, and rows are added only once every item is in place.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/controls/generic/GenericListViewControl.h"
#include "stubs/setup/nativeui/ListViewItem.h"
#include "stubs/setup/nativeui/ListViewItemReader.h"
#include <cstdint>
#include <string>
#include <vector>

class ListViewControl : public GenericListViewControl {
public:
    ListViewControl(ControlHost* host, NativeControl* parent);
    // Empties the window and takes the icons back before they go.
    ~ListViewControl() override;

    // From the own window only: LVN_ITEMCHANGED that newly selects a row ->
    // OnItemSelected; NM_DBLCLK -> PublishItemEvents. Then the list base.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // kStyle through the attribute adjustments (LVS_LIST for 32 and 48
    // pixel icons), at the scaled rectangle mapped to the dialog, on the
    // dialog window. Nothing when it already has a window.
    void Create() override;
    // The list base's Init, then the one left-aligned column (width 10, no
    // title).
    void Init() override;
    // With the suppression counter up: the list emptied, the items read
    // (bound by the record's Property, in Order), the icons loaded, one row
    // each (the formatted Text, or the formatted Value when the Text formats
    // to nothing, with the item's icon), the column sized, the property's
    // selection shown. True.
    bool DdxLoad() override;
    // The Value of the item the row carries; false for a row whose parameter
    // is none of the items.
    bool GetRowValue(int row, std::wstring& value) override;

    // A new small image list of the icon size with the icon of every item
    // that names a loadable one (the item's image index set, else -1).
    // Nothing without items.
    void LoadIcons();

    // 48 with both icon-size bits, 32 with 0x400000 alone, else 16.
    static int IconSizeFor(int32_t attributes);

    int GetIconSize() const { return iconSize_; }
    const std::vector<ListViewItem>& GetItems() const { return reader_.GetItems(); }

    static constexpr int32_t kAttributeIconSize16 = 0x200000;
    static constexpr int32_t kAttributeIconSize32 = 0x400000;
    static constexpr DWORD kStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL |
                                    WS_HSCROLL | WS_GROUP | WS_TABSTOP | LVS_NOCOLUMNHEADER |
                                    LVS_SHAREIMAGELISTS | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_REPORT;

private:
    void OnItemChanged(const NMLISTVIEW& change);
    void OnDoubleClick();

    ListViewItemReader reader_;
    ScopedImageList images_;
    int iconSize_ = 16;
};
