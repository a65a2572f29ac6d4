#pragma once
// The items of a combo box: its ComboBox rows in Order.
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "stubs/setup/nativeui/ListItem.h"
#include <string>
#include <vector>

class MsiDbSupport;

class ComboItemReader : public TableRowVisitor {
public:
    // dbSupport is not owned and outlives the reader.
    explicit ComboItemReader(MsiDbSupport* dbSupport) : dbSupport_(dbSupport) {}

    // Replaces the items with the ComboBox rows whose Property equals the
    // given one (bound), in Order.
    void Load(const std::wstring& property);

    const std::vector<ListItem>& GetItems() const { return items_; }
    std::vector<ListItem>& GetItems() { return items_; }

    // One ComboBox row: Property, Order, Value, Text.
    bool OnRow(const std::vector<std::wstring>& values) override;

private:
    MsiDbSupport* dbSupport_;
    std::vector<ListItem> items_;
};
