/*
 * Shows database items with icons in a list view and reports selections and double clicks as
 * events. Create fixes iconSize_ from the attributes, and LoadIcons later uses it for the image
 * list and for each loaded icon. DdxLoad empties the window, reloads reader_, loads the icons and
 * only then inserts rows, each carrying its item's address for GetRowValue. The window borrows
 * both the items and images_, so rows must go before the items change, and the window must let go
 * of an image list before it is destroyed.
 */
#include "stubs/setup/controls/ListViewControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/PathUtil.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <cstdint>

ListViewControl::ListViewControl(ControlHost* host, NativeControl* parent)
    : GenericListViewControl(host, parent), reader_(host ? host->GetDbSupport() : nullptr) {}

ListViewControl::~ListViewControl() {
    // The rows point at the items, and the list shares the icons it shows.
    if (HWND window = GetHwnd()) {
        SuppressionScope suppress(*this);
        SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
        // LVS_SHAREIMAGELISTS in kStyle keeps the window from destroying the image list; images_
        // does that once this body has ended.
        SendMessageW(window, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    }
}

int ListViewControl::IconSizeFor(int32_t attributes) {
    const bool size16 = (attributes & kAttributeIconSize16) != 0;
    const bool size32 = (attributes & kAttributeIconSize32) != 0;
    // Both bits together are a third size, not a conflict: 0x600000 gives 48, 0x400000 gives 32,
    // and 0x200000 or neither bit gives 16.
    if (size16 && size32)
        return 48;
    return size32 ? 32 : 16;
}

bool ListViewControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result) {
    if (message == OCM_NOTIFY && lParam) {
        const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
        if (header.hwndFrom == window &&
            (header.code == LVN_ITEMCHANGED || header.code == static_cast<UINT>(NM_DBLCLK))) {
            // Exceptions stop here instead of crossing the window procedure; the notification is
            // then still answered as handled.
            try {
                if (header.code == LVN_ITEMCHANGED)
                    OnItemChanged(*reinterpret_cast<const NMLISTVIEW*>(lParam));
                else
                    OnDoubleClick();
            }
            TW_CATCH_AND_PRESENT(host_ ? host_->GetWindow() : GetParent(window))
            result = 0;
            return true;
        }
    }
    return GenericListViewControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void ListViewControl::OnItemChanged(const NMLISTVIEW& change) {
    // A focus change of a row that stays selected runs nothing.
    if ((change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) &&
        (change.uOldState & LVIS_SELECTED) == 0)
        OnItemSelected();
}

void ListViewControl::OnDoubleClick() { PublishItemEvents(); }

void ListViewControl::Create() {
    if (GetHwnd())
        return;
    // Set before the styles, since the view mode below depends on it.
    iconSize_ = IconSizeFor(GetAttributes());
    DWORD style = kStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    // The view type is a two-bit value, not separate flags: LVS_REPORT is 1 and LVS_LIST is 3, so
    // OR-ing gives 3, plain list view, without clearing the report bit first.
    if (iconSize_ > 16)
        style |= LVS_LIST;
    CreateListViewWindow(host_ ? host_->GetWindow() : nullptr, L"ListView", GetCreateRect(), style, exStyle);
}

void ListViewControl::Init() {
    GenericListViewControl::Init();
    HWND window = GetHwnd();
    if (!window)
        return;
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = 10;
    column.pszText = const_cast<wchar_t*>(L"");
    SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

void ListViewControl::LoadIcons() {
    std::vector<ListViewItem>& items = reader_.GetItems();
    // With no items the previous image list stays in the window and in images_; DdxLoad has
    // already removed the rows that used it.
    if (items.empty())
        return;
    // The list starts empty and grows by the item count, so one growth step has room for an icon
    // per item.
    ScopedImageList images(
        ImageList_Create(iconSize_, iconSize_, ILC_COLOR32 | ILC_MASK, 0, static_cast<int>(items.size())));
    for (ListViewItem& item : items) {
        // Set first, so an item keeps -1 when it names no binary, has no file, its icon does not
        // load or the image list could not be made.
        item.ImageIndex = -1;
        if (item.Binary.empty() || !images)
            continue;
        const std::wstring path = GetBinaryFilePath(item.Binary);
        if (path.empty())
            continue;
        // An icon loaded from a file without LR_SHARED belongs to the caller. ImageList_AddIcon
        // copies the picture, so the holder can destroy the icon at the end of each pass.
        ScopedIcon icon(static_cast<HICON>(LoadImageW(nullptr, PathUtil::AddLongPathPrefix(path).c_str(), IMAGE_ICON,
                                                      iconSize_, iconSize_, LR_LOADFROMFILE)));
        if (icon)
            item.ImageIndex = ImageList_AddIcon(images.Get(), icon.Get());
    }
    // The new list is shown before the old one goes (the list shares them).
    if (HWND window = GetHwnd())
        SendMessageW(window, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images.Get()));
    // The assignment releases the previous image list, which the window has stopped using by now.
    images_ = std::move(images);
}

bool ListViewControl::DdxLoad() {
    HWND window = GetHwnd();
    if (!window || !record_)
        return false;
    SuppressionScope suppress(*this);
    SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    // Bound: msi.dll refuses a doubled quote in a text literal (1615).
    reader_.Load(record_->GetProperty());
    // Must run before the rows are inserted, because each row takes over its item's ImageIndex at
    // that moment.
    LoadIcons();
    MsiDbSupport* db = GetDbSupport();
    // Every item is in place before the first row points at one.
    std::vector<ListViewItem>& items = reader_.GetItems();
    for (size_t i = 0; i < items.size(); ++i) {
        // The emptiness test comes after formatting, so a Text made only of references to empty
        // properties falls back to the Value. ListBoxControl tests the raw Text instead.
        std::wstring text = db ? db->FormatText(items[i].Text) : items[i].Text;
        if (text.empty())
            text = db ? db->FormatText(items[i].Value) : items[i].Value;
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
        item.iItem = static_cast<int>(i);
        item.iImage = items[i].ImageIndex;
        item.pszText = const_cast<wchar_t*>(text.c_str());
        // The address stays good only while the vector is neither resized nor reloaded; the next
        // load therefore deletes the rows first.
        item.lParam = reinterpret_cast<LPARAM>(&items[i]);
        SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(window, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    return UpdateFromProperty();
}

bool ListViewControl::GetRowValue(int row, std::wstring& value) {
    // The row first: while a reload replaces the items the list has no rows.
    const uintptr_t param = static_cast<uintptr_t>(GetRowParam(row));
    if (param == 0)
        return false;
    const std::vector<ListViewItem>& items = reader_.GetItems();
    if (items.empty())
        return false;
    // Only the address of one of the items counts; anything else is no item.
    const uintptr_t first = reinterpret_cast<uintptr_t>(items.data());
    if (param < first)
        return false;
    // The distance from the first item must be a whole number of items and lie within the vector.
    // With 100-byte items and two of them, offset 100 is index 1, while 150 and 200 are refused.
    const uintptr_t offset = param - first;
    if (offset % sizeof(ListViewItem) != 0 || offset / sizeof(ListViewItem) >= items.size())
        return false;
    value = items[offset / sizeof(ListViewItem)].Value;
    return true;
}
