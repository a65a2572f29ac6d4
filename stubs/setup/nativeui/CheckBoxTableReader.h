#pragma once
// The CheckBox row of a check box's property: the value the box writes when
// it is checked.
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include <string>

class MsiDbSupport;

class CheckBoxTableReader : public TableRowVisitor {
public:
    // dbSupport is not owned and outlives the reader.
    explicit CheckBoxTableReader(MsiDbSupport* dbSupport) : dbSupport_(dbSupport) {}

    // Reads the CheckBox row whose Property equals property (bound). True
    // when it exists; Property and Value then hold it.
    bool Read(const std::wstring& property);

    const std::wstring& GetProperty() const { return property_; }
    const std::wstring& GetValue() const { return value_; }

    // One CheckBox row: Property, Value.
    bool OnRow(const std::vector<std::wstring>& values) override;

private:
    MsiDbSupport* dbSupport_;
    std::wstring property_;
    std::wstring value_;
};
