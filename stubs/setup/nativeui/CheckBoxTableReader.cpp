/*
 * Fetches one CheckBox row by property; ReadTable hands its cells back through OnRow.
 */
#include "stubs/setup/nativeui/CheckBoxTableReader.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/TableRowValues.h"

bool CheckBoxTableReader::Read(const std::wstring& property) {
    if (!dbSupport_) return false;
    static const wchar_t* const kColumns[] = {L"Property", L"Value", nullptr};
    // The fields are not cleared first, so without a matching row they keep earlier values.
    return dbSupport_->ReadTable(L"CheckBox", kColumns, nullptr, L"`Property` = ?", this, QueryParameters{property});
}

bool CheckBoxTableReader::OnRow(const std::vector<std::wstring>& values) {
    property_ = RowCell(values, 0);
    value_ = RowCell(values, 1);
    return true;
}
