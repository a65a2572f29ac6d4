#pragma once
// Row callback of MsiDbSupport::ReadTable.
#include <string>
#include <vector>

class TableRowVisitor {
public:
    virtual ~TableRowVisitor() = default;
    // One row: the values in the order of the requested columns (integers in
    // decimal, a null integer empty, a stream column "{Binary Data}").
    // Returns false to stop the walk.
    virtual bool OnRow(const std::vector<std::wstring>& values) = 0;
};
