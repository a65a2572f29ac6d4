#pragma once
// One sort request of a report-view list: the rows sorted by one column with
// the comparison of the column's type, the direction shown as an image in
// that column's header (image 0 ascending, 1 descending, from the header's
// image list, which the list's owner provides). The caller keeps, between
// sorts, the column that shows the sort image and that column's alignment.
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

// The comparison of two cell texts; any other value compares all equal.
enum class ListViewColumnType : int32_t {
    Text = 3,            // case-insensitive ordinal
    Logical = 4,         // StrCmpLogicalW: digit runs as numbers
    LeadingInteger = 5,  // the leading integer; none counts as 0
    DigitsOnly = 6,      // the number of all digits, the rest removed ("1,234 KB" is 1234)
    Version = 7,         // CompareVersionTexts
    Date = 8,            // CompareDateTexts
};

class ListViewSorter {
public:
    // direction: +1 ascending, -1 descending; alignment: 0 left, 1 right,
    // 2 centre (the header format of the column).
    ListViewSorter(HWND list, int32_t column, int32_t direction, ListViewColumnType type, int32_t alignment);

    // Fills a sorter and runs Sort with the two in/out values.
    static void SortBy(HWND list, int32_t column, int32_t direction, ListViewColumnType type, int32_t alignment,
                       int32_t& lastColumn, int32_t& lastAlignment);
    // The last column's header loses its sort image (its format back to its
    // alignment), the sort column's header shows the direction's image; the
    // rows are sorted; last column and alignment become the sorted column's.
    void Sort(int32_t& lastColumn, int32_t& lastAlignment);
    // The sort callback: rows index1 and index2 compared by their cells in
    // the sort column; negative, 0 or positive, in the sorter's direction.
    static int CALLBACK Compare(LPARAM index1, LPARAM index2, LPARAM sorter);

    // Two cell texts compared by the column type in the direction.
    static int CompareTexts(const std::wstring& a, const std::wstring& b, ListViewColumnType type,
                            int32_t direction);
    // The whole text of a cell (never truncated); empty for none.
    static std::wstring GetCellText(HWND list, int row, int column);
    // HDF_LEFT, HDF_RIGHT, HDF_CENTER for 0, 1, 2; 0 for another value.
    static int AlignmentFormat(int32_t alignment);

private:
    void SortRows();
    static LPARAM GetRowParam(HWND list, int row);
    static void SetRowParam(HWND list, int row, LPARAM param);

    HWND list_;
    int32_t column_;
    int32_t direction_;
    ListViewColumnType type_;
    int32_t alignment_;
    // The sort column's texts by the rows' indices before the sort, while
    // the rows are sorted.
    const std::vector<std::wstring>* texts_ = nullptr;
};

// Dotted versions, part by part (each part's leading integer): the shorter
// version is smaller when all shared parts are equal, so 1.02 equals 1.2 and
// 1.2 is smaller than 1.2.0. The direction when a is greater, its negation
// when smaller, 0 when equal.
int CompareVersionTexts(const std::wstring& a, const std::wstring& b, int32_t direction);
// Dates and times as the user's locale writes them (VarDateFromStr): texts
// that are no dates come first in ascending order; 0 when neither is a date.
int CompareDateTexts(const std::wstring& a, const std::wstring& b, int32_t direction);
