#pragma once
// The items of a list box or check list: its ListBox rows in Order, or, for
// the property "FileInUseProcess", the processes of the files-in-use message.
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "stubs/setup/nativeui/ListItem.h"
#include <vector>

class ControlRecord;
class MsiDbSupport;

class ListItemReader : public TableRowVisitor {
public:
    // dbSupport is not owned and outlives the reader.
    explicit ListItemReader(MsiDbSupport* dbSupport) : dbSupport_(dbSupport) {}

    // Replaces the items. For the property "FileInUseProcess" its value is
    // split at "{&^&}"; part 0 is skipped; in the dialog "MsiRMFilesInUse"
    // every second part is taken (2, 4, ...; the last one when the count is
    // even), elsewhere every part from 1 on; the first empty part taken ends
    // the list. Each part becomes an item with only a Value. Any other
    // property reads its ListBox rows (bound) in Order.
    void Load(const ControlRecord& control);

    const std::vector<ListItem>& GetItems() const { return items_; }
    std::vector<ListItem>& GetItems() { return items_; }

    // One ListBox row: Property, Order, Value, Text.
    bool OnRow(const std::vector<std::wstring>& values) override;

private:
    void LoadFilesInUse(const std::wstring& dialog);

    MsiDbSupport* dbSupport_;
    std::vector<ListItem> items_;
};
