#pragma once
// Fills an EventMappingMap from EventMapping-shaped rows (the row visitor of
// MsiDbSupport::ReadTable).
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include <string>
#include <vector>

class EventMappingMap;

class EventMappingReader : public TableRowVisitor {
public:
    // map is not owned.
    explicit EventMappingReader(EventMappingMap& map) : map_(map) {}

    // values: Dialog_, Control_, Event, Attribute (missing ones count as
    // empty). Appends (Event, Attribute) under Dialog_ + "#" + Control_; true.
    bool OnRow(const std::vector<std::wstring>& values) override;
    // The rows OnRow has taken.
    size_t GetRowCount() const { return rows_; }

private:
    EventMappingMap& map_;
    size_t rows_ = 0;
};
