#pragma once
// Fills a ControlConditionMap from ControlCondition-shaped rows. Two faces:
// the row visitor of MsiDbSupport::ReadTable, and the token sink through
// which the condition tokenizer hands it the condition's property names.
#include "stubs/setup/eventsystem/ConditionTokenSink.h"
#include "stubs/setup/eventsystem/ControlConditionEntry.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include <string>
#include <vector>

class ControlConditionMap;

class ControlConditionReader : public TableRowVisitor, public ConditionTokenSink {
public:
    // map is not owned.
    explicit ControlConditionReader(ControlConditionMap& map) : map_(map) {}

    // values: Dialog_, Control_, Action, Condition (missing ones count as
    // empty). Appends the row's entry under Dialog_ + "#" + Control_; true.
    bool OnRow(const std::vector<std::wstring>& values) override;
    // The entry of one row: the action, the condition and the property names
    // the condition mentions.
    ControlConditionEntry MakeEntry(const std::wstring& action, const std::wstring& condition);
    // The rows OnRow has taken.
    size_t GetRowCount() const { return rows_; }

    // Token sink: a plain property name joins the entry being built; every
    // answer is true.
    bool OnComponent(const std::wstring& name) override { return true; }
    bool OnProperty(const std::wstring& name) override;
    bool OnFeature(const std::wstring& name) override { return true; }
    bool OnOther(const std::wstring& name) override { return true; }

private:
    ControlConditionMap& map_;
    ControlConditionEntry current_;
    size_t rows_ = 0;
};
