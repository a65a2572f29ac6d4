/*
 * Lists volumes with their sizes and the space an installation needs, and marks those that fall
 * short by selecting them. DdxLoad builds columns, groups and rows; a change of "TwRefreshCost"
 * rebuilds the rows alone. Both end by sending kMsgSortAgain, so that sorting runs on the window's
 * thread. Each row's parameter is its key in rows_, which leads from a list item back to its
 * record for grouping and numeric sorting. rowsLock_ guards rows_ and columnKinds_ and is not held
 * while a message is sent to the list, because the list can call back into code that takes it.
 */
#include "stubs/setup/controls/VolumeCostListControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/FormatSize.h"
#include "platform/core/PathUtil.h"
#include "platform/core/StringUtil.h"
#include "platform/ui/ReflectNotifications.h"
#include "platform/ui/WindowMessages.h"
#include "resources/resource.h"
#include "stubs/setup/controls/EnsureCosting.h"
#include "stubs/setup/controls/generic/ListViewSorter.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <shellapi.h>
#include <utility>

namespace {

// The index is the column kind used by ColumnText and ColumnKilobytes. It differs from the list's
// own column position once a column is left out.
const wchar_t* const kColumnKeys[VolumeCostListControl::kColumnCount] = {
    L"VolumeCostVolume", L"VolumeCostSize", L"VolumeCostAvailable", L"VolumeCostRequired", L"VolumeCostDifference",
};
// SetupGroups registers each header under its index as group id, so this order has to agree with
// the ids GroupOf returns.
const wchar_t* const kGroupKeys[] = {L"VolumeCostBadGroup", L"VolumeCostDrivesGroup", L"VolumeCostOthersGroup"};
const wchar_t kRefreshCost[] = L"TwRefreshCost";

// The system's small-icon list, fetched once and never freed (the system
// owns it; the list shares it).
HIMAGELIST SystemSmallIcons() {
    // A local static is initialised once even when threads race. With SHGFI_USEFILEATTRIBUTES the
    // path is only a pattern, so drive C need not exist.
    static const HIMAGELIST icons = [] {
        SHFILEINFOW info = {};
        return reinterpret_cast<HIMAGELIST>(
            SHGetFileInfoW(L"C:\\", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
                           SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON));
    }();
    return icons;
}

int VolumeIcon(const std::wstring& volume) {
    std::wstring path = PathUtil::AddLongPathPrefix(PathUtil::Normalize(volume)) + L"\\";
    SHFILEINFOW info = {};
    // The attributes flag keeps the shell from touching the drive, so an empty or slow one does
    // not hold up loading. The index is valid only in the system's small-icon list, which
    // SetupColumns attaches.
    if (!SHGetFileInfoW(path.c_str(), FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
                        SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON | SHGFI_OPENICON))
        return -1;
    return info.iIcon;
}

// The numbers the size columns sort by, per row position.
struct SizeSort {
    // A copy made before the sort, so that the comparison needs no lock.
    std::map<LPARAM, double> keys;
    int32_t direction;
    HWND owner;
};

}  // namespace

VolumeCostListControl::VolumeCostListControl(ControlHost* host, NativeControl* parent)
    : GenericListViewControl(host, parent),
      db_(host ? host->GetDbSupport() : nullptr),
      dispatcher_(host ? host->GetDispatcher() : nullptr) {
    SystemSmallIcons();
}

VolumeCostListControl::~VolumeCostListControl() {
    // The header must not keep the marks' list past its life.
    if (HWND window = GetHwnd()) {
        if (HWND header = ListView_GetHeader(window))
            SendMessageW(header, HDM_SETIMAGELIST, 0, 0);
    }
}

// What is left after the installation, in kilobytes: free space comes in bytes, cost in 512-byte
// units. With 10240 bytes free and a cost of 30 it is 10 - 15 = -5, so the volume is short. Both
// divisions round down.
int64_t VolumeCostListControl::Difference(const VolumeInfo& volume) {
    // Signed: unsigned, a volume short of space wraps to a huge number and
    // is neither shown selected nor grouped as short.
    return static_cast<int64_t>(volume.freeBytes / 1024) - static_cast<int64_t>(volume.cost / 2);
}

// Shortage is tested first, so a short volume never lands among the receiving ones. A cost of 1
// unit rounds to 0 kilobytes and counts as receiving nothing.
int VolumeCostListControl::GroupOf(const VolumeInfo& volume) {
    if (Difference(volume) < 0)
        return kGroupShort;
    return volume.cost / 2 > 0 ? kGroupReceiving : kGroupOthers;
}

// Feeds both the cell texts and the sort keys, so the order follows the same numbers that are
// shown. Total and free space keep their fractions; the other two are whole kilobytes.
double VolumeCostListControl::ColumnKilobytes(const VolumeInfo& volume, int column) {
    switch (column) {
    case 1:
        return static_cast<double>(volume.totalBytes) / 1024.0;
    case 2:
        return static_cast<double>(volume.freeBytes) / 1024.0;
    case 3:
        return static_cast<double>(volume.cost / 2);
    case 4:
        return static_cast<double>(Difference(volume));
    default:
        return 0;
    }
}

std::wstring VolumeCostListControl::ColumnText(const VolumeInfo& volume, int column) {
    if (column == 0)
        return StringUtil::ToUpper(volume.name);
    return FormatSizeIfAny(volume.cost, volume.freeBytes, volume.totalBytes, ColumnKilobytes(volume, column));
}

bool VolumeCostListControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                 LRESULT& result) {
    switch (message) {
    // Exceptions are presented here because they must not travel through the window procedure into
    // the system.
    case kMsgSortAgain:
        try {
            SortAgain();
        }
        TW_CATCH_AND_PRESENT(host_ ? host_->GetWindow() : GetParent(window))
        result = 0;
        return true;
    // Swallowed so that the user can neither move nor clear the selection, which here means "short
    // of space". Sorting still works by mouse, since the column header is a window of its own.
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        result = 0;
        return true;
    case OCM_NOTIFY:
        if (lParam) {
            const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
            // The header's notifications also pass through here; only those sent by the list
            // itself are handled.
            if (header.hwndFrom == window &&
                (header.code == LVN_COLUMNCLICK || header.code == LVN_GETDISPINFOW ||
                 header.code == LVN_ITEMCHANGING)) {
                // Set beforehand, so that a handler that throws still answers 0, which allows the
                // change.
                result = 0;
                try {
                    HandleNotify(header, result);
                }
                TW_CATCH_AND_PRESENT(host_ ? host_->GetWindow() : GetParent(window))
                return true;
            }
        }
        break;
    default:
        break;
    }
    // The base draws the themed border and keeps the header's notifications.
    return GenericListViewControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void VolumeCostListControl::HandleNotify(const NMHDR& header, LRESULT& result) {
    switch (header.code) {
    case LVN_COLUMNCLICK:
        result = OnColumnClick(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
        break;
    case LVN_GETDISPINFOW:
        // The const is cast away because the answer is written into the caller's structure.
        result = OnGetDispInfo(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header)));
        break;
    case LVN_ITEMCHANGING: {
        // Only selection changes are refused: the sorter swaps the rows'
        // parameters through the same notification, and a refused swap
        // sorts the rows by the wrong texts.
        const NMLISTVIEW& change = reinterpret_cast<const NMLISTVIEW&>(header);
        // The exclusive or finds a selection bit that flips either way. A row being selected from
        // outside meets a counter of 0 and is refused with 1; while AddVolumeRow holds the counter
        // at 1 the answer is 0 and the selection goes through.
        const bool selection =
            (change.uChanged & LVIF_STATE) && ((change.uNewState ^ change.uOldState) & LVIS_SELECTED);
        result = selection && changeCounter_.load() == 0 ? 1 : 0;
        break;
    }
    default:
        break;
    }
}

void VolumeCostListControl::Create() {
    if (GetHwnd())
        return;
    DWORD style = kStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    // Every volume short of space is shown selected: with one selection
    // only the last of them would be.
    style &= ~static_cast<DWORD>(LVS_SINGLESEL);
    CreateListViewWindow(host_ ? host_->GetWindow() : nullptr, L"VolumeCostList", GetCreateRect(), style, exStyle);
}

void VolumeCostListControl::Init() {
    GenericListViewControl::Init();
    if (HWND window = GetHwnd())
        SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

// The order matters: AddVolumeRow places its cells by the columns set up here, the costs have to
// be there before the volumes are read, and sorting needs the finished rows.
bool VolumeCostListControl::DdxLoad() {
    ClearRows();
    SetupColumns();
    EnsureCosting(db_, dispatcher_);
    LoadRows();
    SortOnWindowThread();
    return true;
}

bool VolumeCostListControl::UpdateFromProperty() { return true; }

// The base sees each property first, but its answer counts only for the others. Columns and groups
// stay as the last DdxLoad left them.
bool VolumeCostListControl::OnPropertyChanged(const std::wstring& property) {
    const bool answer = NativeControl::OnPropertyChanged(property);
    if (property != kRefreshCost)
        return answer;
    ClearRows();
    LoadRows();
    SortOnWindowThread();
    return true;
}

// SendMessageW returns only when the sort is done, even from another thread. A caller holding
// rowsLock_ would therefore block for good, as the sort takes that lock.
void VolumeCostListControl::SortOnWindowThread() {
    if (HWND window = GetHwnd())
        SendMessageW(window, kMsgSortAgain, 0, 0);
}

void VolumeCostListControl::ClearRows() {
    // The rows first: the list may ask for a group id until they are gone.
    if (HWND window = GetHwnd())
        SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    // Taken only after the list has emptied: a group question during the deletion reaches
    // FindRecord, which needs the same lock.
    std::lock_guard<std::mutex> lock(rowsLock_);
    rows_.clear();
}

void VolumeCostListControl::SetupColumns() {
    HWND window = GetHwnd();
    if (!window)
        return;
    const std::vector<int32_t>& widths = GetTextStyle().GetNumbers();
    std::vector<int> kinds;
    // All columns go first: deleting and inserting position by position
    // would reorder them when an earlier load left one out.
    for (int column = 0; column < kColumnCount + 1; ++column) {
        // Position 0 each time, because the remaining columns move up. The first failure means
        // that none are left.
        if (!SendMessageW(window, LVM_DELETECOLUMN, 0, 0))
            break;
    }
    for (int column = 0; column < kColumnCount; ++column) {
        // A missing, zero or negative width leaves the column out. Widths 100, 0, 80 give kinds
        // {0, 2}: list column 1 then shows kind 2, the available space.
        const int32_t width = static_cast<size_t>(column) < widths.size() ? widths[static_cast<size_t>(column)] : 0;
        if (width <= 0)
            continue;
        std::wstring title = db_ ? db_->GetUiText(kColumnKeys[column]) : std::wstring();
        LVCOLUMNW item = {};
        // Each list column shows the subitem of its own position (Wine
        // ignores another LVCF_SUBITEM when it draws); the rows put each
        // volume column's text there.
        item.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        item.fmt = LVCFMT_RIGHT;
        item.cx = width;
        item.pszText = const_cast<wchar_t*>(title.c_str());
        item.iSubItem = static_cast<int>(kinds.size());
        if (SendMessageW(window, LVM_INSERTCOLUMNW, kinds.size(), reinterpret_cast<LPARAM>(&item)) >= 0)
            kinds.push_back(column);
    }
    {
        std::lock_guard<std::mutex> lock(rowsLock_);
        columnKinds_ = std::move(kinds);
    }
    SendMessageW(window, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(SystemSmallIcons()));
    LoadSortMarks();
    SetupGroups();
}

void VolumeCostListControl::LoadSortMarks() {
    HWND window = GetHwnd();
    HWND header = window ? ListView_GetHeader(window) : nullptr;
    if (!header)
        return;
    // Built on the first load and reused by later ones.
    if (!sortMarks_) {
        // A strip of two 16 x 16 marks: 0 ascending, 1 descending.
        HBITMAP strip = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_SORT_MARKS),
                                                        IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        if (!strip)
            return;
        sortMarks_.Reset(ImageList_Create(16, 16, ILC_COLOR32, 2, 0));
        if (sortMarks_)
            ImageList_Add(sortMarks_.Get(), strip, nullptr);
        // ImageList_Add has copied the picture, so the strip can go.
        DeleteObject(strip);
    }
    SendMessageW(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(sortMarks_.Get()));
}

void VolumeCostListControl::SetupGroups() {
    HWND window = GetHwnd();
    if (!window)
        return;
    // A second load would meet the ids of the first and fail.
    SendMessageW(window, LVM_REMOVEALLGROUPS, 0, 0);
    bool all = true;
    // The call stands before "&& all" so that the remaining groups are still inserted after one
    // fails. Group view is switched on only when all three exist; otherwise the list stays plain.
    for (int id = 0; id < 3; ++id)
        all = InsertGroup(id, db_ ? db_->GetUiText(kGroupKeys[id]) : std::wstring()) && all;
    groupView_ = all;
    SendMessageW(window, LVM_ENABLEGROUPVIEW, all ? TRUE : FALSE, 0);
}

bool VolumeCostListControl::InsertGroup(int id, const std::wstring& header) {
    HWND window = GetHwnd();
    if (!window)
        return false;
    LVGROUP group = {};
    group.cbSize = sizeof(group);
    group.mask = LVGF_HEADER | LVGF_STATE | LVGF_GROUPID | LVGF_ALIGN;
    group.pszHeader = const_cast<wchar_t*>(header.c_str());
    group.cchHeader = static_cast<int>(header.size());
    group.iGroupId = id;
    group.uAlign = LVGA_HEADER_LEFT;
    // The index -1 appends, so the groups appear in the order of their ids.
    return SendMessageW(window, LVM_INSERTGROUP, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&group)) != -1;
}

void VolumeCostListControl::LoadRows() {
    std::vector<VolumeInfo> volumes;
    if (db_) {
        const int32_t attributes = GetAttributes();
        db_->GetVolumes(volumes, static_cast<uint32_t>(attributes), attributes & kAttributeShowRollbackCost);
    }
    for (const VolumeInfo& volume : volumes)
        AddVolumeRow(volume);
}

void VolumeCostListControl::AddVolumeRow(const VolumeInfo& volume) {
    HWND window = GetHwnd();
    if (!window)
        return;
    // The item count serves as both insert position and record key. The keys are unique because
    // ClearRows empties list and records before each load.
    const int position = static_cast<int>(SendMessageW(window, LVM_GETITEMCOUNT, 0, 0));
    {
        // The record is stored before the item is inserted, so that a group question raised by the
        // insertion already finds it.
        std::lock_guard<std::mutex> lock(rowsLock_);
        rows_.emplace(position, volume);
    }
    std::wstring text = ColumnText(volume, 0);
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_GROUPID;
    item.iItem = position;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    item.iImage = VolumeIcon(volume.name);
    // The key stays the number given at insertion, wherever sorting later puts the row.
    item.lParam = position;
    // Asked for when shown: without it Windows' group view hides the row.
    item.iGroupId = I_GROUPIDCALLBACK;
    const int row = static_cast<int>(SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0)
        return;
    std::vector<int> kinds;
    {
        std::lock_guard<std::mutex> lock(rowsLock_);
        kinds = columnKinds_;
    }
    // Starts at 1, as the insertion has already set the text of column 0.
    for (size_t column = 1; column < kinds.size(); ++column) {
        std::wstring cell = ColumnText(volume, kinds[column]);
        LVITEMW sub = {};
        sub.iSubItem = static_cast<int>(column);
        sub.pszText = const_cast<wchar_t*>(cell.c_str());
        SendMessageW(window, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
    }
    if (Difference(volume) < 0) {
        // Lets the selection below pass the refusal in HandleNotify; the message is handled before
        // SendMessageW returns, so the counter can drop right after it.
        ++changeCounter_;
        LVITEMW state = {};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
        --changeCounter_;
    }
}

// A click on the column already sorted reverses it, and another column starts ascending: clicking
// 1, 1, 0 gives the directions 1, -1, 1.
LRESULT VolumeCostListControl::OnColumnClick(int column) {
    if (column == sortColumn_) {
        sortDirection_ = -sortDirection_;
    } else {
        sortColumn_ = column;
        sortDirection_ = 1;
    }
    SortAgain();
    return 0;
}

void VolumeCostListControl::SortAgain() {
    HWND window = GetHwnd();
    if (!window)
        return;
    const bool text = sortColumn_ == 0;
    int32_t markedAlignment = markedColumn_ != 0 ? 1 : 0;
    ListViewSorter::SortBy(window, sortColumn_, sortDirection_,
                           text ? ListViewColumnType::Text : ListViewColumnType::LeadingInteger, text ? 0 : 1,
                           markedColumn_, markedAlignment);
    // The leading integer of a size text puts "2 GB" before "500 MB": the
    // records' numbers decide.
    if (!text)
        SortBySizes(ColumnKind(sortColumn_));
}

// Takes a column kind, not a list position. ColumnKind's -1 and the name column, 0, end here and
// keep the order ListViewSorter made.
void VolumeCostListControl::SortBySizes(int column) {
    HWND window = GetHwnd();
    if (!window || column <= 0)
        return;
    SizeSort sort;
    sort.direction = sortDirection_;
    sort.owner = host_ ? host_->GetWindow() : GetParent(window);
    {
        std::lock_guard<std::mutex> lock(rowsLock_);
        for (const auto& entry : rows_)
            sort.keys[entry.first] = ColumnKilobytes(entry.second, column);
    }
    // The list finishes sorting before this returns, so passing the address of a local is sound.
    // The comparison receives row parameters, which are the keys of the copied map.
    SendMessageW(window, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&sort), reinterpret_cast<LPARAM>(&CompareSizes));
}

// Ascending returns a negative number when the first is smaller. With direction -1, 2097152
// against 512000 kilobytes gives -1, so the larger volume comes first.
int CALLBACK VolumeCostListControl::CompareSizes(LPARAM position1, LPARAM position2, LPARAM data) {
    const SizeSort& sort = *reinterpret_cast<const SizeSort*>(data);
    try {
        const auto a = sort.keys.find(position1);
        const auto b = sort.keys.find(position2);
        // A key without a record counts as 0, which keeps the comparison consistent for the whole
        // sort.
        const double x = a == sort.keys.end() ? 0 : a->second;
        const double y = b == sort.keys.end() ? 0 : b->second;
        if (x < y)
            return -sort.direction;
        return x > y ? sort.direction : 0;
    }
    TW_CATCH_AND_PRESENT(sort.owner)
    return 0;
}

// Translates a list position into its column kind: with kinds {0, 2}, position 1 gives 2 and
// position 2 gives -1.
int VolumeCostListControl::ColumnKind(int column) const {
    std::lock_guard<std::mutex> lock(rowsLock_);
    if (column < 0 || static_cast<size_t>(column) >= columnKinds_.size())
        return -1;
    return columnKinds_[static_cast<size_t>(column)];
}

// On failure param keeps its old value, so callers must test the answer first.
bool VolumeCostListControl::ReadRowParam(int row, LPARAM& param) const {
    HWND window = GetHwnd();
    if (!window)
        return false;
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageW(window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return false;
    param = item.lParam;
    return true;
}

bool VolumeCostListControl::FindRecord(LPARAM position, VolumeInfo& volume) const {
    std::lock_guard<std::mutex> lock(rowsLock_);
    const auto found = rows_.find(static_cast<int32_t>(position));
    if (found == rows_.end())
        return false;
    // Copied out under the lock, so the caller's record stays valid when the rows are cleared
    // meanwhile.
    volume = found->second;
    return true;
}

LRESULT VolumeCostListControl::OnGetDispInfo(NMLVDISPINFOW& info) {
    // Requests for anything but a group id are left unanswered.
    if ((info.item.mask & LVIF_GROUPID) == 0)
        return 0;
    LPARAM position = 0;
    VolumeInfo volume;
    const bool known = ReadRowParam(info.item.iItem, position) && FindRecord(position, volume);
    // Worked out anew at each request. A row whose record cannot be found still gets an existing
    // group, so that group view does not hide it.
    info.item.iGroupId = known ? GroupOf(volume) : kGroupOthers;
    return 0;
}
