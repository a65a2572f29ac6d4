/*
 * Loads a combo box's items with a bound query in which the reader is its own row visitor: Load
 * empties the list and OnRow appends one item for each row it is handed.
 */
#include "stubs/setup/nativeui/ComboItemReader.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/TableRowValues.h"

void ComboItemReader::Load(const std::wstring& property) {
    items_.clear();
    if (!dbSupport_) return;
    static const wchar_t* const kColumns[] = {L"Property", L"Order", L"Value", L"Text", nullptr};
    static const wchar_t* const kOrder[] = {L"Order", nullptr};
    dbSupport_->ReadTable(L"ComboBox", kColumns, kOrder, L"`Property` = ?", this, QueryParameters{property});
}

bool ComboItemReader::OnRow(const std::vector<std::wstring>& values) {
    // Cell 1, the Order, is skipped, since it serves only to sort the query.
    items_.push_back(ListItem{RowCell(values, 0), RowCell(values, 2), RowCell(values, 3)});
    return true;
}
