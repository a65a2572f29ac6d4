#pragma once
// Row callback of MsiDbSupport::ReadTableCells.
#include <vector>

class TableCell;

class TableCellVisitor {
public:
    virtual ~TableCellVisitor() = default;
    // One row, one cell per requested column. The cells live only for the
    // call. Returns false to stop the walk.
    virtual bool OnRow(const std::vector<TableCell*>& cells) = 0;
};
