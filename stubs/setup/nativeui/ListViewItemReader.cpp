/*
 * Collects the ListView rows of one property: Load empties the list and passes the reader itself
 * to ReadTable as the visitor, with OnRow turning a row into an item.
 */
#include "stubs/setup/nativeui/ListViewItemReader.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/TableRowValues.h"

void ListViewItemReader::Load(const std::wstring& property) {
    items_.clear();
    if (!dbSupport_) return;
    static const wchar_t* const kColumns[] = {L"Property", L"Order", L"Value", L"Text", L"Binary_", nullptr};
    static const wchar_t* const kOrder[] = {L"Order", nullptr};
    dbSupport_->ReadTable(L"ListView", kColumns, kOrder, L"`Property` = ?", this, QueryParameters{property});
}

bool ListViewItemReader::OnRow(const std::vector<std::wstring>& values) {
    // The cell numbers follow kColumns in Load, so both must change together.
    items_.push_back(ListViewItem{RowCell(values, 0), RowCell(values, 2), RowCell(values, 3), RowCell(values, 4), -1});
    return true;
}
