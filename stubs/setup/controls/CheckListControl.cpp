/*
 * Fills a check-box list view from the item reader and translates between rows, check marks and
 * item values for the list base. Each row carries the address of its ListItem inside the reader's
 * vector, so the vector must not change while rows exist: DdxLoad and the destructor empty the
 * window first, and GetRowValue accepts a parameter only if it is the address of a present item.
 * Check marks are state images, which IsItemSelected and SelectItem read and write, and changes to
 * them come back as notifications that end in OnItemSelected.
 */
#include "stubs/setup/controls/CheckListControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <cstdint>

namespace {

// State image numbers start at 1 and sit in bits 12 to 15 of the item state, which makes unchecked
// 0x1000 and checked 0x2000.
constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);

}  // namespace

CheckListControl::CheckListControl(ControlHost* host, NativeControl* parent)
    : GenericListViewControl(host, parent),
      checkImages_(host, CheckBoxImageSource::Target::List),
      reader_(host ? host->GetDbSupport() : nullptr) {}

CheckListControl::~CheckListControl() {
    // The rows point at the items: no row may outlive them.
    if (HWND window = GetHwnd()) {
        SuppressionScope suppress(*this);
        SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    }
}

bool CheckListControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            LRESULT& result) {
    if (message == OCM_NOTIFY && lParam) {
        const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
        if (header.hwndFrom == window && (header.code == LVN_ITEMCHANGING || header.code == LVN_ITEMCHANGED)) {
            // Set before the handlers run, so a change whose handler throws is answered with 0 and
            // thus allowed once the exception has been presented.
            result = 0;
            try {
                const NMLISTVIEW& change = *reinterpret_cast<const NMLISTVIEW*>(lParam);
                if (header.code == LVN_ITEMCHANGING)
                    result = OnItemChanging(change);
                else
                    OnItemChanged(change);
            }
            TW_CATCH_AND_PRESENT(host_ ? host_->GetWindow() : GetParent(window))
            return true;
        }
    }
    return GenericListViewControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

LRESULT CheckListControl::OnItemChanging(const NMLISTVIEW& change) {
    // Only a new state with LVIS_SELECTED is refused. Ticking a box brings 0x2000 without that bit
    // and passes, as does the loss of a selection.
    return (change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) ? 1 : 0;
}

void CheckListControl::OnItemChanged(const NMLISTVIEW&) { OnItemSelected(); }

void CheckListControl::Create() {
    if (GetHwnd())
        return;
    DWORD style = kStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    CreateListViewWindow(host_ ? host_->GetWindow() : nullptr, L"CheckList", GetCreateRect(), style, exStyle);
}

void CheckListControl::Init() {
    GenericListViewControl::Init();
    HWND window = GetHwnd();
    if (!window)
        return;
    // Has to come before the picture is loaded: the list view makes its own check images for this
    // style, and Load then replaces them and frees them where they are not shared.
    SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    const int state = IsWindowEnabled(window) ? ControlVisualStyle::Normal : ControlVisualStyle::Disabled;
    checkImages_.Load(window, visual_style_border::PartColor(&GetVisualStyle(), ControlVisualStyle::Fill, state));
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    // A provisional width; DdxLoad sizes the column once there are rows.
    column.cx = 10;
    column.pszText = const_cast<wchar_t*>(L"");
    SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

bool CheckListControl::DdxLoad() {
    HWND window = GetHwnd();
    if (!window || !record_)
        return false;
    SuppressionScope suppress(*this);
    // Loading can move or free the items, and rows still in the window would then carry dangling
    // addresses.
    SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    reader_.Load(*record_);
    MsiDbSupport* db = GetDbSupport();
    // Every item is in place before the first row points at one.
    std::vector<ListItem>& items = reader_.GetItems();
    for (size_t i = 0; i < items.size(); ++i) {
        std::wstring text = db ? db->FormatText(items[i].Text) : items[i].Text;
        if (text.empty())
            text = db ? db->FormatText(items[i].Value) : items[i].Value;
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        // The text lives for this pass of the loop only, which is enough because the list view
        // copies it on insertion.
        item.pszText = const_cast<wchar_t*>(text.c_str());
        // The address stays valid only as long as the vector is neither resized nor reloaded.
        item.lParam = reinterpret_cast<LPARAM>(&items[i]);
        SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // For the last column this setting also fills the remaining width of the list, and here the
    // only column is the last.
    SendMessageW(window, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    return UpdateFromProperty();
}

bool CheckListControl::IsItemSelected(int row) {
    HWND window = GetHwnd();
    return window &&
           (SendMessageW(window, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) &
            LVIS_STATEIMAGEMASK) == kChecked;
}

void CheckListControl::SelectItem(int row, bool select) {
    HWND window = GetHwnd();
    if (!window)
        return;
    LVITEMW item = {};
    // The mask limits the change to the state image bits, so selection and focus of the row are
    // left alone.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = select ? kChecked : kUnchecked;
    SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

bool CheckListControl::GetRowValue(int row, std::wstring& value) {
    // The row first: while a reload replaces the items the list has no rows.
    const uintptr_t param = static_cast<uintptr_t>(GetRowParam(row));
    if (param == 0)
        return false;
    const std::vector<ListItem>& items = reader_.GetItems();
    if (items.empty())
        return false;
    // Only the address of one of the items counts; anything else is no item.
    const uintptr_t first = reinterpret_cast<uintptr_t>(items.data());
    if (param < first)
        return false;
    // With items of 64 bytes, an offset of 128 would be item 2, an offset of 130 fails the
    // remainder test, and 64 times the item count fails the range test.
    const uintptr_t offset = param - first;
    if (offset % sizeof(ListItem) != 0 || offset / sizeof(ListItem) >= items.size())
        return false;
    value = items[offset / sizeof(ListItem)].Value;
    return true;
}
