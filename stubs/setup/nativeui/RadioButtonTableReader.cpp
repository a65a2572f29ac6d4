/*
 * Load runs a query that hands its rows back to OnRow on the same object, which appends one record
 * per row.
 */
#include "stubs/setup/nativeui/RadioButtonTableReader.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"

RadioButtonTableReader::~RadioButtonTableReader() { Clear(); }

void RadioButtonTableReader::Clear() { records_.clear(); }

void RadioButtonTableReader::Load(const ControlRecord& group) {
    Clear();
    // Set before ReadTable, since OnRow refuses rows without a group.
    group_ = &group;
    if (!dbSupport_) return;
    // The order must match the cell indexes RadioButtonRecord reads, such as Value at 2 and X at
    // 3.
    static const wchar_t* const kColumns[] = {L"Property", L"Order", L"Value", L"X",    L"Y",
                                              L"Width",    L"Height", L"Text", L"Help", nullptr};
    static const wchar_t* const kOrder[] = {L"Order", nullptr};
    dbSupport_->ReadTable(L"RadioButton", kColumns, kOrder, L"`Property` = ?", this,
                          QueryParameters{group.GetProperty()});
}

bool RadioButtonTableReader::OnRow(const std::vector<std::wstring>& values) {
    if (!group_) return false;
    records_.push_back(std::make_unique<RadioButtonRecord>(values, *group_));
    return true;
}
