// Column sorting: the comparisons of every column type as tables, and a real
// report list sorted through its header (sort images move with the column).
#include "stubs/setup/controls/generic/ListViewSorter.h"
#include "platform/core/GdiHolders.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks the column comparisons first on plain text pairs and then through a real report list that
// is sorted and read back. The tables give the expected sign for ascending order, and their loops
// expect the opposite sign for descending order. The window test sorts the same list several times
// and hands the last column and its alignment from one call to the next, so the order of those
// calls matters: a sort also has to clear the header image left by the one before.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A comparison promises just negative, zero or positive, so results are reduced to -1, 0 or 1 and
// the tables do not depend on the size of the number returned.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

// Parts are compared as numbers from the left: 1.10 against 1.9 has equal first parts, then 10 is
// greater than 9. When one text runs out with all parts equal so far, it is the smaller, which is
// why 1.2 comes before 1.2.0.
TEST(ListViewSorterTest, VersionTextsCompareByPartsTheShorterBeingSmaller) {
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        int ascending;  // sign for direction +1
    } rows[] = {
        {L"10.0", L"9.9", 1},
        {L"1.2", L"1.2.0", -1},  // the shorter is smaller even with a zero part
        {L"1.02", L"1.2", 0},
        {L"2", L"2", 0},  // no "." at all: one part
        {L"2", L"10", -1},
        {L"1.10", L"1.9", 1},
        {L"", L"0", 0},
        {L"1.2a", L"1.2b", 0},   // only the leading integers of a part count
        {L" 3.1", L"3.1", 0},    // leading white space skipped
        {L"-1.0", L"0.0", -1},   // signed
        {L"1..2", L"1.0.2", 0},  // an empty part counts as 0
        {L"x", L"0", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.a) + " vs " + Narrow(row.b));
        EXPECT_EQ(row.ascending, Sign(CompareVersionTexts(row.a, row.b, 1)));
        // Turning the direction and swapping the texts must each flip the sign, and equal pairs
        // must stay 0. A sort needs this symmetry to reach a consistent order.
        EXPECT_EQ(-row.ascending, Sign(CompareVersionTexts(row.a, row.b, -1)));
        EXPECT_EQ(-row.ascending, Sign(CompareVersionTexts(row.b, row.a, 1)));
    }
}

TEST(ListViewSorterTest, DateTextsSortNonDatesFirstAscending) {
    // The 10:00 and 9:00 pair would come out the other way as plain text, since "1" sorts before
    // "9", so it shows that the time is compared by value.
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        int ascending;
    } rows[] = {
        {L"1/2/2020", L"1/3/2020", -1},
        {L"12/31/2019 10:00", L"12/31/2019 9:00", 1},
        {L"3/4/2021", L"3/4/2021", 0},
        {L"not a date", L"1/1/2000", -1},  // no date before every date
        {L"1/1/2000", L"", 1},
        {L"never", L"unknown", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.a) + " vs " + Narrow(row.b));
        EXPECT_EQ(row.ascending, Sign(CompareDateTexts(row.a, row.b, 1)));
        // The direction also applies to texts that are no dates: they come first ascending and
        // last descending, rather than staying at one end.
        EXPECT_EQ(-row.ascending, Sign(CompareDateTexts(row.a, row.b, -1)));
    }
}

TEST(ListViewSorterTest, EachColumnTypeHasItsComparison) {
    using T = ListViewColumnType;
    // DigitsOnly joins the digits it finds: "1,234 KB" becomes 1234 and beats 999, while "12 MB"
    // and "1,2" both become 12. LeadingInteger reads "none" as 0. The cast values 0, 1, 2 and 9
    // have no comparison, so different texts count as equal.
    const struct {
        T type;
        const wchar_t* a;
        const wchar_t* b;
        int ascending;
    } rows[] = {
        {T::Text, L"apple", L"BANANA", -1},
        {T::Text, L"Same", L"sAME", 0},
        {T::Text, L"item10", L"item9", -1},  // ordinal: digit by digit
        {T::Logical, L"item10", L"item9", 1},  // digit runs as numbers
        {T::LeadingInteger, L"  12 files", L"9 files", 1},
        {T::LeadingInteger, L"-5", L"3", -1},
        {T::LeadingInteger, L"none", L"0", 0},
        {T::DigitsOnly, L"1,234 KB", L"999 KB", 1},
        {T::DigitsOnly, L"12 MB", L"1,2", 0},
        {T::Version, L"1.2.0", L"1.2", 1},
        {T::Date, L"1/2/2020", L"nonsense", 1},
        {static_cast<T>(0), L"a", L"b", 0},
        {static_cast<T>(1), L"a", L"b", 0},
        {static_cast<T>(2), L"b", L"a", 0},
        {static_cast<T>(9), L"1", L"2", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(row.type)) + ": " + Narrow(row.a) + " vs " + Narrow(row.b));
        EXPECT_EQ(row.ascending, Sign(ListViewSorter::CompareTexts(row.a, row.b, row.type, 1)));
        EXPECT_EQ(-row.ascending, Sign(ListViewSorter::CompareTexts(row.a, row.b, row.type, -1)));
    }
}

// Owns a visible report list with three text columns and a header image list. Rows get a parameter
// that records their insertion order, so a test can tell whether a row moved as a whole.
class ListViewSortWindowTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        // The list view window class has to be registered before CreateWindowExW can use it.
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        list_ = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | WS_VISIBLE | LVS_REPORT, 50, 50, 320, 200,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, list_);
        const wchar_t* titles[] = {L"Name", L"Version", L"Size"};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNW column = {};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            // The Size column alone is right-aligned, so the header checks can tell a kept
            // alignment from one reset to left.
            column.fmt = i == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
            column.cx = 100;
            column.pszText = const_cast<wchar_t*>(titles[i]);
            SendMessageW(list_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
        }
        // Created with two images, so the indexes 0 and 1 that the sorts pass are both valid.
        // Their content does not matter, as no pixels are compared.
        images_.Reset(ImageList_Create(8, 8, ILC_COLOR32, 2, 0));
        SendMessageW(Header(), HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_.Get()));
    }
    void TearDown() override {
        // The header does not own this list; images_ does and frees it later. Detaching it first
        // keeps the header from holding a list that is being destroyed.
        SendMessageW(Header(), HDM_SETIMAGELIST, 0, 0);
        if (list_)
            DestroyWindow(list_);
    }
    HWND Header() const { return reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0)); }
    void AddRow(const wchar_t* name, const wchar_t* version, const wchar_t* size) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = const_cast<wchar_t*>(name);
        // Numbers the rows by insertion: the first gets 1000, the second 1001. The value stays
        // with the row when its position changes.
        item.lParam = 1000 + item.iItem;
        // The cells are written to the index that the insert returns, which is where the list
        // really placed the row.
        const int row = static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        const wchar_t* cells[] = {version, size};
        // Subitem 0 is the name set by the insert, so the cells start at column 1 and are taken
        // from the array at column - 1.
        for (int column = 1; column <= 2; ++column) {
            LVITEMW cell = {};
            cell.iSubItem = column;
            cell.pszText = const_cast<wchar_t*>(cells[column - 1]);
            SendMessageW(list_, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&cell));
        }
    }
    // Reads through the sorter's own GetCellText rather than a fixed buffer, so long cells are
    // tested along the way.
    std::vector<std::wstring> Column(int column) const {
        std::vector<std::wstring> texts;
        const int count = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row)
            texts.push_back(ListViewSorter::GetCellText(list_, row, column));
        return texts;
    }
    std::vector<LPARAM> Params() const {
        std::vector<LPARAM> params;
        const int count = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            LVITEMW item = {};
            item.mask = LVIF_PARAM;
            item.iItem = row;
            SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            params.push_back(item.lParam);
        }
        return params;
    }
    // The mask asks for format and image alone, so fmt and iImage are the fields of the result
    // that may be used.
    HDITEMW HeaderItem(int column) const {
        HDITEMW item = {};
        item.mask = HDI_FORMAT | HDI_IMAGE;
        SendMessageW(Header(), HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
        return item;
    }

    HWND list_ = nullptr;
    ScopedImageList images_;
};

TEST_F(ListViewSortWindowTest, SortingMovesTheRowsAndTheHeaderImage) {
    AddRow(L"beta", L"1.10", L"2,048 KB");
    AddRow(L"Alpha", L"1.9", L"12 KB");
    AddRow(L"gamma", L"1.9.1", L"999 KB");
    // A cell longer than any first buffer comes back whole.
    const std::wstring longName(700, L'z');
    AddRow(longName.c_str(), L"0.1", L"1 KB");

    // Passed to every sort below and updated by it. The next call uses them to find the header
    // item that still shows the image and to restore its alignment.
    int32_t lastColumn = 0;
    int32_t lastAlignment = 0;
    ListViewSorter::SortBy(list_, 1, 1, ListViewColumnType::Version, 0, lastColumn, lastAlignment);
    // Text order would put 1.10 ahead of 1.9; by parts it comes last, and 1.9.1 follows 1.9 as the
    // longer one.
    EXPECT_EQ((std::vector<std::wstring>{L"0.1", L"1.9", L"1.9.1", L"1.10"}), Column(1));
    // The long name was inserted last with version 0.1, so finding it in the first row shows that
    // the whole row moved and not just the sorted cell.
    EXPECT_EQ(longName, Column(0)[0]);
    EXPECT_EQ(1, lastColumn);
    EXPECT_EQ(0, lastAlignment);
    HDITEMW version = HeaderItem(1);
    EXPECT_EQ(HDF_STRING | HDF_BITMAP_ON_RIGHT | HDF_IMAGE | HDF_LEFT, version.fmt);
    EXPECT_EQ(0, version.iImage);

    ListViewSorter::SortBy(list_, 2, -1, ListViewColumnType::DigitsOnly, 1, lastColumn, lastAlignment);
    // Descending by the joined digits: 2048, 999, 12, 1. Comparing just the leading number would
    // read "2,048" as 2 and put it near the end.
    EXPECT_EQ((std::vector<std::wstring>{L"2,048 KB", L"999 KB", L"12 KB", L"1 KB"}), Column(2));
    EXPECT_EQ(2, lastColumn);
    // 1 equals HDF_RIGHT, the alignment of the Size column. The next sort has to leave that column
    // right-aligned when it removes the image.
    EXPECT_EQ(1, lastAlignment);
    // The previous sort column keeps its alignment, without the image.
    EXPECT_EQ(HDF_STRING | HDF_BITMAP_ON_RIGHT | HDF_LEFT, HeaderItem(1).fmt);
    HDITEMW size = HeaderItem(2);
    EXPECT_EQ(HDF_STRING | HDF_BITMAP_ON_RIGHT | HDF_IMAGE | HDF_RIGHT, size.fmt);
    EXPECT_EQ(1, size.iImage);

    ListViewSorter::SortBy(list_, 0, 1, ListViewColumnType::Text, 0, lastColumn, lastAlignment);
    // The text comparison ignores case, so "Alpha" goes before "beta"; the name made of z
    // characters comes last.
    EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"beta", L"gamma", longName}), Column(0));
    EXPECT_EQ(HDF_STRING | HDF_BITMAP_ON_RIGHT | HDF_RIGHT, HeaderItem(2).fmt);
    // Every row keeps its own parameter.
    EXPECT_EQ((std::vector<LPARAM>{1001, 1000, 1002, 1003}), Params());

    // Types that compare nothing leave the order as it is.
    ListViewSorter::SortBy(list_, 1, 1, static_cast<ListViewColumnType>(0), 0, lastColumn, lastAlignment);
    EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"beta", L"gamma", longName}), Column(0));
}

