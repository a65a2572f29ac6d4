#pragma once
// The items of a list view: its ListView rows in Order.
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "stubs/setup/nativeui/ListViewItem.h"
#include <string>
#include <vector>

class MsiDbSupport;

class ListViewItemReader : public TableRowVisitor {
public:
    // dbSupport is not owned and outlives the reader.
    explicit ListViewItemReader(MsiDbSupport* dbSupport) : dbSupport_(dbSupport) {}

    // Replaces the items with the ListView rows whose Property equals the
    // given one (bound), in Order.
    void Load(const std::wstring& property);

    const std::vector<ListViewItem>& GetItems() const { return items_; }
    std::vector<ListViewItem>& GetItems() { return items_; }

    // One ListView row: Property, Order, Value, Text, Binary_; appended with
    // image index -1.
    bool OnRow(const std::vector<std::wstring>& values) override;

private:
    MsiDbSupport* dbSupport_;
    std::vector<ListViewItem> items_;
};
