/*
 * Sorts a list view by the text of one column and marks that column in the header. SortBy builds a
 * short-lived sorter whose Sort moves the header image, orders the rows and records the column for
 * the next call. The cell texts are read up front, and the list view then calls Compare for pairs
 * of rows, which leads to the comparison chosen by the column type. Each comparison applies the
 * direction itself, positive for ascending, so callers must not turn the result round again.
 */
#include "stubs/setup/controls/generic/ListViewSorter.h"

#include "platform/core/ExceptionPresenter.h"
#include <commctrl.h>
#include <oleauto.h>
#include <shlwapi.h>
#include <cwctype>
#include <limits>
#include <vector>

namespace {

// Below this bound one more digit cannot overflow: value * 10 + 9 stays under the int64_t maximum.
// Once the bound is reached, further digits are ignored.
constexpr int64_t kMaxNumber = std::numeric_limits<int64_t>::max() / 10 - 10;

// Leading white space, an optional sign, then decimal digits up to the first
// other character; 0 without digits. Very long digit runs saturate.
int64_t LeadingInteger(const wchar_t* text, size_t length) {
    size_t i = 0;
    while (i < length && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < length && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (value < kMaxNumber)
            value = value * 10 + (text[i] - L'0');
    }
    // For example "  -12abc" gives -12, and "abc" gives 0.
    return negative ? -value : value;
}

// Skips everything but digits, signs and separators included: "1,234 KB" gives 1234, "1.5" gives
// 15 and "-5" gives 5.
int64_t DigitsOnly(const std::wstring& text) {
    int64_t value = 0;
    for (wchar_t c : text) {
        if (c >= L'0' && c <= L'9' && value < kMaxNumber)
            value = value * 10 + (c - L'0');
    }
    return value;
}

int Ordered(int64_t a, int64_t b, int32_t direction) {
    if (a < b)
        return -direction;
    return a > b ? direction : 0;
}

// The text comparisons promise only the sign of their result, so it is cut to -1, 0 or 1 before
// the direction is multiplied in.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

ListViewSorter::ListViewSorter(HWND list, int32_t column, int32_t direction, ListViewColumnType type,
                               int32_t alignment)
    : list_(list), column_(column), direction_(direction), type_(type), alignment_(alignment) {}

void ListViewSorter::SortBy(HWND list, int32_t column, int32_t direction, ListViewColumnType type, int32_t alignment,
                            int32_t& lastColumn, int32_t& lastAlignment) {
    // The sorter can live on the stack because the sort runs inside SendMessageW and is finished
    // when Sort returns.
    ListViewSorter sorter(list, column, direction, type, alignment);
    sorter.Sort(lastColumn, lastAlignment);
}

int ListViewSorter::AlignmentFormat(int32_t alignment) {
    switch (alignment) {
    case 0:
        return HDF_LEFT;
    case 1:
        return HDF_RIGHT;
    case 2:
        return HDF_CENTER;
    default:
        // HDF_LEFT is 0 as well, so an unknown alignment shows as left.
        return 0;
    }
}

void ListViewSorter::Sort(int32_t& lastColumn, int32_t& lastAlignment) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0));
    if (header) {
        HDITEMW last = {};
        last.mask = HDI_FORMAT;
        // The old column is reset before the new one is marked. When both are the same column, the
        // other order would wipe out the image just set. Leaving out HDF_IMAGE is what takes the
        // old image away.
        last.fmt = HDF_STRING | HDF_BITMAP_ON_RIGHT | AlignmentFormat(lastAlignment);
        SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(lastColumn), reinterpret_cast<LPARAM>(&last));
        HDITEMW sorted = {};
        sorted.mask = HDI_FORMAT | HDI_IMAGE;
        sorted.fmt = HDF_STRING | HDF_BITMAP_ON_RIGHT | HDF_IMAGE | AlignmentFormat(alignment_);
        // Image 0 of the header's image list stands for ascending, image 1 for descending.
        sorted.iImage = direction_ > 0 ? 0 : 1;
        SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(column_), reinterpret_cast<LPARAM>(&sorted));
    }
    SortRows();
    lastColumn = column_;
    lastAlignment = alignment_;
}

void ListViewSorter::SortRows() {
    // LVM_SORTITEMSEX would hand the callback row indices, but under Wine
    // they do not name the rows that LVM_GETITEMTEXTW reads while the sort
    // runs (measured: 1.9.1 came before 1.9). So the cells are read once,
    // each row's parameter is swapped for its index for the sort
    // (LVM_SORTITEMS hands over parameters) and put back afterwards.
    const int count = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
    // Fewer than two rows need no sorting, so their parameters are left alone; a failed count of 0
    // ends here too.
    if (count < 2)
        return;
    std::vector<std::wstring> texts(static_cast<size_t>(count));
    std::vector<LPARAM> params(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
        texts[static_cast<size_t>(row)] = GetCellText(list_, row, column_);
        params[static_cast<size_t>(row)] = GetRowParam(list_, row);
        // The real parameter must be saved before this line overwrites it. From here until the
        // last loop, the rows carry their old index in place of their own data.
        SetRowParam(list_, row, row);
    }
    // Compare reaches the texts through this pointer to a local vector, so it is set just for the
    // sort and cleared before the vector goes.
    texts_ = &texts;
    SendMessageW(list_, LVM_SORTITEMS, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&Compare));
    texts_ = nullptr;
    for (int row = 0; row < count; ++row) {
        const LPARAM index = GetRowParam(list_, row);
        // The parameter now tells where the row stood before. With texts "b", "a" and parameters
        // 70, 80, an ascending sort leaves index 1 in row 0, which gets 80 back, and index 0 in
        // row 1, which gets 70.
        if (index >= 0 && index < count)
            SetRowParam(list_, row, params[static_cast<size_t>(index)]);
    }
}

LPARAM ListViewSorter::GetRowParam(HWND list, int row) {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : 0;
}

void ListViewSorter::SetRowParam(HWND list, int row, LPARAM param) {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = param;
    SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Called by the list view with two row parameters, which are old row indices during the sort, and
// the sorter passed as WPARAM. An index outside the texts makes the pair equal. The try block
// keeps exceptions from unwinding through the system's sort code.
int CALLBACK ListViewSorter::Compare(LPARAM index1, LPARAM index2, LPARAM sorter) {
    const ListViewSorter* self = reinterpret_cast<const ListViewSorter*>(sorter);
    try {
        const std::vector<std::wstring>* texts = self->texts_;
        if (!texts || index1 < 0 || index2 < 0 || static_cast<size_t>(index1) >= texts->size() ||
            static_cast<size_t>(index2) >= texts->size())
            return 0;
        return CompareTexts((*texts)[static_cast<size_t>(index1)], (*texts)[static_cast<size_t>(index2)],
                            self->type_, self->direction_);
    }
    TW_CATCH_AND_PRESENT(GetParent(self->list_))
    return 0;
}

int ListViewSorter::CompareTexts(const std::wstring& a, const std::wstring& b, ListViewColumnType type,
                                 int32_t direction) {
    switch (type) {
    case ListViewColumnType::Text:
        return Sign(_wcsicmp(a.c_str(), b.c_str())) * direction;
    case ListViewColumnType::Logical:
        // Digit runs compare as numbers here, so "file2" comes before "file10"; the plain text
        // comparison puts "file10" first.
        return Sign(StrCmpLogicalW(a.c_str(), b.c_str())) * direction;
    case ListViewColumnType::LeadingInteger:
        return Ordered(LeadingInteger(a.c_str(), a.size()), LeadingInteger(b.c_str(), b.size()), direction);
    case ListViewColumnType::DigitsOnly:
        return Ordered(DigitsOnly(a), DigitsOnly(b), direction);
    case ListViewColumnType::Version:
        return CompareVersionTexts(a, b, direction);
    case ListViewColumnType::Date:
        return CompareDateTexts(a, b, direction);
    default:
        return 0;
    }
}

std::wstring ListViewSorter::GetCellText(HWND list, int row, int column) {
    // LVM_GETITEMTEXTW answers the characters copied: a full buffer may
    // have cut the text, so it grows until the text leaves room.
    std::vector<wchar_t> buffer(256);
    for (;;) {
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const LRESULT copied = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                            reinterpret_cast<LPARAM>(&item));
        // With 256 places, 255 copied characters may be a cut text, so the read is repeated with
        // 512. At 1048576 places the growth stops and the text is taken as it is, even if cut.
        if (copied < static_cast<LRESULT>(buffer.size()) - 1 || buffer.size() >= (1u << 20))
            return std::wstring(buffer.data(), static_cast<size_t>(copied < 0 ? 0 : copied));
        buffer.resize(buffer.size() * 2);
    }
}

int CompareVersionTexts(const std::wstring& a, const std::wstring& b, int32_t direction) {
    // The added dot ends the last part as well, so both searches below find a dot while text
    // remains, and the index after it never passes the end.
    const std::wstring left = a + L".";
    const std::wstring right = b + L".";
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        const bool leftMore = i < left.size();
        const bool rightMore = j < right.size();
        // All parts so far were equal, so the text with fewer parts is the lower one: "1.9" comes
        // before "1.9.1", and "1" before "1.0".
        if (!leftMore)
            return rightMore ? -direction : 0;
        if (!rightMore)
            return direction;
        const size_t leftEnd = left.find(L'.', i);
        const size_t rightEnd = right.find(L'.', j);
        // Parts compare as numbers, so "1.10" is above "1.9". A part without leading digits counts
        // as 0, which makes an empty text equal to "0".
        const int64_t x = LeadingInteger(left.c_str() + i, leftEnd - i);
        const int64_t y = LeadingInteger(right.c_str() + j, rightEnd - j);
        if (x != y)
            return x > y ? direction : -direction;
        i = leftEnd + 1;
        j = rightEnd + 1;
    }
}

int CompareDateTexts(const std::wstring& a, const std::wstring& b, int32_t direction) {
    // The parser only reads the text (the header lacks the const).
    DATE first = 0;
    DATE second = 0;
    // The texts are read by the user's locale, so the same text can mean another day, or no date,
    // under other regional settings.
    const bool firstIsDate = SUCCEEDED(VarDateFromStr(const_cast<OLECHAR*>(a.c_str()), LOCALE_USER_DEFAULT, 0, &first));
    const bool secondIsDate = SUCCEEDED(VarDateFromStr(const_cast<OLECHAR*>(b.c_str()), LOCALE_USER_DEFAULT, 0, &second));
    if (!firstIsDate && !secondIsDate)
        return 0;
    // A text that is no date ranks below every date: first when ascending, last when descending.
    // Two such texts are equal.
    if (!firstIsDate)
        return -direction;
    if (!secondIsDate)
        return direction;
    if (first > second)
        return direction;
    return first < second ? -direction : 0;
}
