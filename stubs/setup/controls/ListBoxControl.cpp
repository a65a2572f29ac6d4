/*
 * Shows the items that reader_ loads as rows of a list view and turns clicks into property saves
 * and events. DdxLoad empties the window, refills reader_ and gives each row the address of its
 * item; GetRowValue later turns that address back into the item's Value. Since rows hold raw
 * pointers into the reader's vector, the vector may change only while the window has no rows.
 * Notifications travel from ProcessWindowMessage to HandleNotify. Create must come before Init,
 * and Init before DdxLoad, because the rows need the column.
 */
#include "stubs/setup/controls/ListBoxControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <cstdint>

ListBoxControl::ListBoxControl(ControlHost* host, NativeControl* parent)
    : GenericListViewControl(host, parent), reader_(host ? host->GetDbSupport() : nullptr) {}

ListBoxControl::~ListBoxControl() {
    // The rows point at the items: no row may outlive them.
    if (HWND window = GetHwnd()) {
        // Notifications the window sends during the deletion arrive with the suppression counter
        // up.
        SuppressionScope suppress(*this);
        SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    }
}

bool ListBoxControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) {
    if (message == OCM_NOTIFY && lParam) {
        const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
        if (header.hwndFrom == window &&
            (header.code == LVN_ITEMCHANGED || header.code == static_cast<UINT>(NM_DBLCLK))) {
            // An exception must not travel through the window procedure into the system's dispatch
            // code, so it is caught here; the message then still counts as handled.
            try {
                HandleNotify(header);
            }
            TW_CATCH_AND_PRESENT(host_ ? host_->GetWindow() : GetParent(window))
            result = 0;
            return true;
        }
    }
    return GenericListViewControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void ListBoxControl::HandleNotify(const NMHDR& header) {
    // Handled before the cast below, because only LVN_ITEMCHANGED is read as NMLISTVIEW.
    if (header.code == static_cast<UINT>(NM_DBLCLK)) {
        PublishItemEvents();
        return;
    }
    const NMLISTVIEW& change = reinterpret_cast<const NMLISTVIEW&>(header);
    // Only the step from unselected to selected counts. With focused = 1 and selected = 2, old 0
    // and new 3 runs the events; old 2 and new 3 (focus only) or old 3 and new 1 (deselected) does
    // not.
    if ((change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) &&
        (change.uOldState & LVIS_SELECTED) == 0)
        OnItemSelected();
}

void ListBoxControl::Create() {
    if (GetHwnd())
        return;
    DWORD style = kStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    CreateListViewWindow(host_ ? host_->GetWindow() : nullptr, L"ListBox", GetCreateRect(), style, exStyle);
}

void ListBoxControl::Init() {
    GenericListViewControl::Init();
    HWND window = GetHwnd();
    if (!window)
        return;
    LVCOLUMNW column = {};
    // A report view draws rows through its columns, so without this one no row would be visible.
    // The width is provisional: DdxLoad resizes the column after filling it.
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = 10;
    column.pszText = const_cast<wchar_t*>(L"");
    SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

bool ListBoxControl::IsIndirectList() {
    // An empty property name is refused before the comparison, as it would otherwise equal an
    // empty TwIndirectListProperty.
    MsiDbSupport* db = GetDbSupport();
    if (!db || !record_ || record_->GetProperty().empty())
        return false;
    return db->GetProperty(L"TwIndirectListProperty") == record_->GetProperty();
}

void ListBoxControl::LoadIndirectItems(const std::wstring& list) {
    reader_.GetItems().clear();
    MsiDbSupport* db = GetDbSupport();
    if (!db)
        return;
    static const wchar_t* const kColumns[] = {L"Property", L"Order", L"Value", L"Text", nullptr};
    static const wchar_t* const kOrder[] = {L"Order", nullptr};
    // Bound: the value may come from the command line, and MSI SQL has no
    // escape for a quote.
    db->ReadTable(L"ListBox", kColumns, kOrder, L"`Property` = ?", &reader_, QueryParameters{list});
}

bool ListBoxControl::DdxLoad() {
    HWND window = GetHwnd();
    if (!window || !record_)
        return false;
    SuppressionScope suppress(*this);
    SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    MsiDbSupport* db = GetDbSupport();
    // A true answer implies a database, so db needs no null check in this branch.
    if (IsIndirectList())
        LoadIndirectItems(db->GetProperty(record_->GetProperty()));
    else
        reader_.Load(*record_);
    // Every item is in place before the first row points at one.
    std::vector<ListItem>& items = reader_.GetItems();
    for (size_t i = 0; i < items.size(); ++i) {
        // The choice looks at the raw Text: one that is not empty but formats to nothing gives a
        // blank row, not the Value.
        const std::wstring& source = items[i].Text.empty() ? items[i].Value : items[i].Text;
        std::wstring text = db ? db->FormatText(source) : source;
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        // The list copies the text during the synchronous send, so the local string may end with
        // this pass of the loop.
        item.pszText = const_cast<wchar_t*>(text.c_str());
        item.lParam = reinterpret_cast<LPARAM>(&items[i]);
        SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // For the last column this width mode fills the rest of the list, and this column is the only
    // one.
    SendMessageW(window, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    // Needs the finished rows to find the selection, and runs while suppress is still alive.
    UpdateFromProperty();
    return true;
}

bool ListBoxControl::GetRowValue(int row, std::wstring& value) {
    // The row first: while a reload replaces the items the list has no rows,
    // so the items are read only while no other thread changes them.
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
    // Turns the address back into an index. If items took 64 bytes, began at 1000 and numbered
    // three, 1128 would give offset 128 and index 2; 1100 would fail the remainder test, and 1192
    // would give index 3, past the end.
    const uintptr_t offset = param - first;
    if (offset % sizeof(ListItem) != 0 || offset / sizeof(ListItem) >= items.size())
        return false;
    value = items[offset / sizeof(ListItem)].Value;
    return true;
}
