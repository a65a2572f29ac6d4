#pragma once
// The VolumeCostList control: a read-only report list ("SysListView32",
// text "VolumeCostList") of the volumes its attributes select, with size,
// free space, the space the installation requires there and the
// difference, sorted by the column the user clicks in the header, and the
// volumes in three groups (short of space, receiving files, the others).
// The user selects nothing: rows short of space are shown selected. The
// load makes sure the costs are computed (EnsureCosting); the pseudo-
// property TwRefreshCost reloads the rows, keeping the sort.
//
// Threads: DdxLoad and OnPropertyChanged run on publisher threads and reach
// the window through messages; the notifications (group ids, sorting) come
// on the UI thread, and every sort runs there (the sort state is the UI
// thread's). The row map is guarded by a lock that is never held while a
// message goes to the window (the list asks for group ids while rows are
// inserted).
#include "platform/core/GdiHolders.h"
#include "stubs/setup/controls/generic/GenericListViewControl.h"
#include "stubs/setup/eventsystem/VolumeInfo.h"
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class EventDispatcher;

class VolumeCostListControl : public GenericListViewControl {
public:
    // Group ids.
    static constexpr int kGroupShort = 0;
    static constexpr int kGroupReceiving = 1;
    static constexpr int kGroupOthers = 2;
    static constexpr int kColumnCount = 5;
    static constexpr int32_t kAttributeShowRollbackCost = 0x400000;
    // Sent to the own window: SortAgain on the window's thread, where the
    // sort state lives (header clicks change it there).
    static constexpr UINT kMsgSortAgain = WM_APP + 0x124;
    static constexpr DWORD kStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL |
                                    WS_HSCROLL | WS_GROUP | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                                    LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS;

    // Takes the host's database support and dispatcher; the process-wide
    // system small-icon list is fetched by the first one.
    VolumeCostListControl(ControlHost* host, NativeControl* parent);
    ~VolumeCostListControl() override;

    // Keys, left and right clicks: handled with result 0 (rows ignore them;
    // header and scroll bars still work). Reflected LVN_COLUMNCLICK,
    // LVN_GETDISPINFOW and LVN_ITEMCHANGING (a selection change is allowed
    // only while the control selects itself); then the standard reflection
    // (no themed border).
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // kStyle through the list base's adjustment, without LVS_SINGLESEL, at
    // the mapped rectangle.
    void Create() override;
    // The list base's Init, then LVS_EX_FULLROWSELECT.
    void Init() override;
    // Rows emptied; columns, icons, header marks and groups set up;
    // EnsureCosting; the volumes listed and sorted again. True.
    bool DdxLoad() override;
    // The rows carry positions, not list items: a change of the control's
    // own property changes nothing. True.
    bool UpdateFromProperty() override;
    // The base handling; for exactly "TwRefreshCost" the rows are read,
    // added and sorted again (true).
    bool OnPropertyChanged(const std::wstring& property) override;

    // One row: the record stored under the row's position, the volume's
    // icon, the texts of the columns that are shown (each in the subitem of
    // its list column); selected when short of space.
    void AddVolumeRow(const VolumeInfo& volume);
    // The five columns (UIText titles, widths from the text's numbers; a
    // width that is missing or not above 0 leaves its column out), the icon
    // list, the header's sort marks and the groups.
    void SetupColumns();
    // Groups 0, 1, 2 with their UIText headers; the group view only when
    // all three went in.
    void SetupGroups();
    // LVM_INSERTGROUP at the end; false when the list answers -1.
    bool InsertGroup(int id, const std::wstring& header);
    // Same column: direction negated; another: that column ascending. Then
    // sorted again. 0.
    LRESULT OnColumnClick(int column);
    // The item's group id from the row's record (group 2 without one). 0.
    LRESULT OnGetDispInfo(NMLVDISPINFOW& info);

    // FreeBytes / 1024 minus Cost / 2, in signed 64 bits.
    static int64_t Difference(const VolumeInfo& volume);
    // The group table: required above free -> 0, else required above 0 ->
    // 1, else 2.
    static int GroupOf(const VolumeInfo& volume);
    // The kilobytes a size column (1 to 4) shows; 0 for column 0.
    static double ColumnKilobytes(const VolumeInfo& volume, int column);
    // The text of a column: the volume in upper case for 0, else the size
    // (FormatSizeIfAny).
    static std::wstring ColumnText(const VolumeInfo& volume, int column);

    int32_t GetSortColumn() const { return sortColumn_; }
    int32_t GetSortDirection() const { return sortDirection_; }
    bool IsGroupViewOn() const { return groupView_; }
    // The record of a row parameter; false when there is none.
    bool FindRecord(LPARAM position, VolumeInfo& volume) const;

private:
    // Rows and records gone.
    void ClearRows();
    // GetVolumes (attributes with their ShowRollbackCost bit) and one row
    // each, in the order received.
    void LoadRows();
    // The rows sorted by the sort column and direction; size columns by
    // the records' numbers.
    void SortAgain();
    // SortAgain through kMsgSortAgain (loads run on publisher threads).
    void SortOnWindowThread();
    void SortBySizes(int column);
    // The volume column (0 to 4) that a list column shows; -1 for none.
    int ColumnKind(int column) const;
    bool ReadRowParam(int row, LPARAM& param) const;
    void LoadSortMarks();
    void HandleNotify(const NMHDR& header, LRESULT& result);
    static int CALLBACK CompareSizes(LPARAM position1, LPARAM position2, LPARAM sort);

    MsiDbSupport* db_;
    EventDispatcher* dispatcher_;
    int32_t sortColumn_ = 0;
    int32_t markedColumn_ = 0;
    int32_t sortDirection_ = 1;
    mutable std::mutex rowsLock_;
    std::map<int32_t, VolumeInfo> rows_;
    // Above zero while the control selects rows itself.
    std::atomic<int32_t> changeCounter_{0};
    // The volume column of each list column, in list order (under the
    // rows' lock: a load on a publisher thread replaces it).
    std::vector<int> columnKinds_;
    ScopedImageList sortMarks_;
    bool groupView_ = false;
};
