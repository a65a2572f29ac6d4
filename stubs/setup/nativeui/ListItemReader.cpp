/*
 * Fills the item list from one of two sources, chosen by the control's property: a list packed
 * into a single property value, or ListBox rows received through OnRow. The list is emptied first,
 * so it stays empty without a database or a value.
 */
#include "stubs/setup/nativeui/ListItemReader.h"
#include "platform/core/StringUtil.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/TableRowValues.h"

void ListItemReader::Load(const ControlRecord& control) {
    items_.clear();
    if (!dbSupport_) return;
    if (control.GetProperty() == L"FileInUseProcess") {
        LoadFilesInUse(control.GetDialog());
        return;
    }
    static const wchar_t* const kColumns[] = {L"Property", L"Order", L"Value", L"Text", nullptr};
    static const wchar_t* const kOrder[] = {L"Order", nullptr};
    dbSupport_->ReadTable(L"ListBox", kColumns, kOrder, L"`Property` = ?", this,
                          QueryParameters{control.GetProperty()});
}

void ListItemReader::LoadFilesInUse(const std::wstring& dialog) {
    const std::wstring value = dbSupport_->GetProperty(L"FileInUseProcess");
    if (value.empty()) return;
    const std::vector<std::wstring> parts = StringUtil::SplitEx(value, L"{&^&}");
    const bool pairs = dialog == L"MsiRMFilesInUse";
    for (size_t i = 1; i < parts.size(); ++i) {
        // With parts 0 to 4 this takes 2 and 4; with parts 0 to 3 it takes 2, then 3, as no
        // partner is left to skip to.
        if (pairs && i + 1 < parts.size()) ++i;
        if (parts[i].empty()) break;
        items_.push_back(ListItem{std::wstring(), parts[i], std::wstring()});
    }
}

bool ListItemReader::OnRow(const std::vector<std::wstring>& values) {
    // Cell 1 is Order, which serves the sorting and is not stored.
    items_.push_back(ListItem{RowCell(values, 0), RowCell(values, 2), RowCell(values, 3)});
    return true;
}
