/*
 * Fills a report list with the instances that fit the current mode and passes the user's pick to
 * MultipleInstances and to a property. Create fixes the mode and makes the window, Init builds the
 * columns, and DdxLoad empties and refills the rows. Each row carries a pointer to the manager's
 * own entry, which OnItemChanged reads back when the selection moves. Selection notices pass
 * through one handler, so bulk changes are wrapped in a SuppressionScope to keep them from being
 * published.
 */
#include "stubs/setup/controls/InstancesListControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/bootstrapper/MultipleInstances.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include <algorithm>

namespace {

constexpr wchar_t kSelectedProperty[] = L"TW_INSTANCE_SELECTED";

}  // namespace

InstancesListControl::InstancesListControl(ControlHost* host, NativeControl* parent)
    : GenericListViewControl(host, parent) {}

InstancesListControl::~InstancesListControl() {
    // The rows go quietly: a deselection now would publish from a dying control.
    if (HWND window = GetHwnd()) {
        // The scope lasts until DestroyWindow has returned, so notices sent during the destruction
        // are ignored too.
        SuppressionScope suppress(*this);
        SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
        DestroyWindow();
    }
}

// With a host its window is the answer; otherwise the list's parent, or null before the list
// exists.
HWND InstancesListControl::DialogWindow() {
    HWND window = GetHwnd();
    return host_ ? host_->GetWindow() : (window ? GetParent(window) : nullptr);
}

std::vector<int> InstancesListControl::ColumnWidths(const std::vector<int32_t>& numbers) {
    std::vector<int> widths;
    for (size_t i = 0; i < numbers.size(); ++i) {
        int width = static_cast<int>(numbers[i]);
        // The minimum applies to the first column alone, and -1 is exempt because max would turn
        // it into 120. The numbers 50, -1, 80 become 120, -1, 80.
        if (i == 0 && width != -1)
            width = std::max(width, kMinFirstColumn);
        widths.push_back(width);
    }
    return widths;
}

std::vector<std::wstring> InstancesListControl::ColumnTitles(const std::wstring& text, size_t columns) {
    std::vector<std::wstring> pieces;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(L',', start);
        pieces.push_back(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    // Makes the count match the columns so Init can index titles by column. For three columns,
    // "Name,Version" gains an empty third title and "A,B,C,D" loses its "D".
    pieces.resize(columns);
    return pieces;
}

bool InstancesListControl::RowTexts(const InstanceInfo& entry, bool newInstanceMode, std::vector<std::wstring>& texts) {
    // An entry is listed when its installed flag is the opposite of the mode: installed ones in
    // installed mode, the rest in new-instance mode. On false the texts stay as they were.
    if (entry.installed == newInstanceMode)
        return false;
    if (newInstanceMode)
        texts = {entry.instanceId, std::wstring(), std::wstring()};
    else
        texts = {entry.displayName, entry.installedVersion.ToString(), entry.installLocation};
    return true;
}

bool InstancesListControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                LRESULT& result) {
    // The list notifies its parent, and the notice comes back here as OCM_NOTIFY. Notices other
    // than LVN_ITEMCHANGED from this window go on to the base.
    if (message == OCM_NOTIFY && lParam) {
        const NMHDR& header = *reinterpret_cast<NMHDR*>(lParam);
        if (header.hwndFrom == window && header.code == LVN_ITEMCHANGED) {
            try {
                OnItemChanged(reinterpret_cast<const NMLISTVIEW&>(header));
            }
            // Caught here so that no exception of the handler leaves through the window procedure.
            TW_CATCH_AND_PRESENT(DialogWindow())
            result = 0;
            return true;
        }
    }
    return GenericListViewControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void InstancesListControl::Create() {
    if (GetHwnd())
        return;
    DWORD style = kStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    // Cleared after the base's adjustments, so they cannot bring it back. A sorting list would
    // place rows by text instead of at the requested index, and the first row would no longer be
    // the first entry.
    style &= ~static_cast<DWORD>(LVS_SORTASCENDING);
    if (GetAttributes() & kAttributeSunken)
        exStyle |= WS_EX_STATICEDGE;
    // Fill and OnItemChanged rely on this value, so it has to be known before rows are loaded.
    newInstanceMode_ = (GetExAttributes() & kExAttributeNewInstance) != 0;
    HWND window = CreateListViewWindow(host_ ? host_->GetWindow() : nullptr, L"", GetCreateRect(), style, exStyle);
    if (window) {
        const DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP;
        // The first argument is the mask, so extended styles outside these two keep their values.
        SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    }
}

void InstancesListControl::Init() {
    GenericListViewControl::Init();
    HWND window = GetHwnd();
    if (!window)
        return;
    const std::vector<int> widths = ColumnWidths(GetTextStyle().GetNumbers());
    const std::vector<std::wstring> titles = ColumnTitles(GetTextStyle().GetDisplayText(), widths.size());
    for (size_t i = 0; i < widths.size(); ++i) {
        // Removing the column first lets a repeated Init replace it instead of adding a second
        // one. Where there is no such column, the delete fails without effect.
        SendMessageW(window, LVM_DELETECOLUMN, i, 0);
        LVCOLUMNW column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = widths[i];
        column.pszText = const_cast<wchar_t*>(titles[i].c_str());
        column.iSubItem = static_cast<int>(i);
        SendMessageW(window, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

bool InstancesListControl::DdxLoad() {
    if (HWND window = GetHwnd()) {
        // Ends before Fill is called, because Fill's final selection is meant to be published.
        SuppressionScope suppress(*this);
        SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    }
    Fill();
    return true;
}

void InstancesListControl::Fill() {
    HWND window = GetHwnd();
    if (!window)
        return;
    MultipleInstances& manager = MultipleInstances::Instance();
    // A view in list order: the entries keep their places (entry 0 is the
    // main instance), so every load shows the same order.
    std::vector<InstanceInfo*> entries;
    if (manager.dynamicInstances) {
        // Bound by reference because the address is stored in the row; the address of a loop copy
        // would dangle.
        for (InstanceInfo& entry : manager.instances)
            entries.push_back(&entry);
    } else {
        entries = manager.SortedInstances();
    }
    // Even without column numbers the count is at least 1, for the item text itself. With two
    // columns the loop below fills subitem 1 and leaves out the location.
    const int columns = std::max(1, static_cast<int>(GetTextStyle().GetNumbers().size()));
    {
        SuppressionScope suppress(*this);
        for (InstanceInfo* entry : entries) {
            std::vector<std::wstring> texts;
            if (!RowTexts(*entry, newInstanceMode_, texts))
                continue;
            LVITEMW item = {};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            // The current row count appends the row, so entries that the mode skips leave no gaps.
            item.iItem = GetRowCount();
            item.pszText = const_cast<wchar_t*>(texts[0].c_str());
            item.lParam = reinterpret_cast<LPARAM>(entry);
            const int row =
                static_cast<int>(SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            // Without a row index there is nowhere to put the other cells, so a failed insert
            // moves on to the next entry.
            if (row < 0)
                continue;
            for (int sub = 1; sub < columns && static_cast<size_t>(sub) < texts.size(); ++sub) {
                LVITEMW cell = {};
                cell.iSubItem = sub;
                cell.pszText = const_cast<wchar_t*>(texts[sub].c_str());
                SendMessageW(window, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
            }
        }
    }
    // Outside the suppressed block, so the selection reaches OnItemChanged.
    SelectFirstRow();
}

void InstancesListControl::SelectFirstRow() {
    HWND window = GetHwnd();
    if (!window || GetRowCount() == 0)
        return;
    // A list that allows several selected rows keeps the old ones when another is selected, so
    // they are cleared first. Index -1 addresses every item, and suppression keeps the clearing
    // from publishing an empty value just before the "1".
    if (!(GetWindowLongW(window, GWL_STYLE) & LVS_SINGLESEL)) {
        SuppressionScope suppress(*this);
        LVITEMW none = {};
        none.stateMask = LVIS_SELECTED;
        SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    }
    // Not suppressed: the first row is chosen as a user's click would.
    LVITEMW first = {};
    first.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    first.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(window, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageW(window, LVM_SETSELECTIONMARK, 0, 0);
    SendMessageW(window, LVM_ENSUREVISIBLE, 0, FALSE);
}

InstanceInfo* InstancesListControl::GetRowEntry(int row) const {
    // Reverses the cast made in Fill, so row data in this list has to remain an InstanceInfo
    // pointer.
    return reinterpret_cast<InstanceInfo*>(GetRowParam(row));
}

void InstancesListControl::OnItemChanged(const NMLISTVIEW& change) {
    // Changes of text or image are ignored here, as is everything that happens inside a
    // SuppressionScope.
    if (IsSuppressed() || !(change.uChanged & LVIF_STATE))
        return;
    const bool nowSelected = (change.uNewState & LVIS_SELECTED) != 0;
    const bool wasSelected = (change.uOldState & LVIS_SELECTED) != 0;
    // Index -1 stands for a change to all items, which names no single entry to choose.
    if (nowSelected && change.iItem != -1) {
        InstanceInfo* entry = GetRowEntry(change.iItem);
        if (!entry)
            return;
        MultipleInstances& manager = MultipleInstances::Instance();
        (newInstanceMode_ ? manager.listChoiceNew : manager.listChoiceInstalled) = entry;
        PublishSelected(true);
    } else if (!nowSelected && wasSelected) {
        PublishSelected(false);
    }
}

void InstancesListControl::PublishSelected(bool chosen) {
    EventDispatcher* dispatcher = host_ ? host_->GetDispatcher() : nullptr;
    if (dispatcher)
        dispatcher->Publish(Event(EventIds::SetProperty, kSelectedProperty, chosen ? L"1" : L""));
}
