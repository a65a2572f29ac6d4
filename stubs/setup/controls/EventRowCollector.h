#pragma once
// Keeps every row a table read hands it, values in column order.
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include <string>
#include <vector>

class EventRowCollector : public TableRowVisitor {
public:
    // Appends the row's values; always true.
    bool OnRow(const std::vector<std::wstring>& values) override;

    const std::vector<std::vector<std::wstring>>& GetRows() const { return rows_; }

private:
    std::vector<std::vector<std::wstring>> rows_;
};
