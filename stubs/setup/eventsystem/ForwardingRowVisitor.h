#pragma once
// A row visitor that hands every row to another row interface, so that an
// object already visiting rows for one purpose can take a second table walk
// through a visitor of its own.
#include "stubs/setup/eventsystem/TableRowVisitor.h"

class ForwardingRowVisitor : public TableRowVisitor {
public:
    // target: not owned; may be null (every walk then stops at its first row).
    explicit ForwardingRowVisitor(TableRowVisitor* target = nullptr) : target_(target) {}

    void SetTarget(TableRowVisitor* target) { target_ = target; }
    TableRowVisitor* GetTarget() const { return target_; }

    // The target's answer for the row; false without a target.
    bool OnRow(const std::vector<std::wstring>& values) override;

private:
    TableRowVisitor* target_;
};
