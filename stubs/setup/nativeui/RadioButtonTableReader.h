#pragma once
// The items of a radio button group: its RadioButton rows in Order, as
// records the reader owns.
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "stubs/setup/nativeui/RadioButtonRecord.h"
#include <memory>
#include <vector>

class MsiDbSupport;

class RadioButtonTableReader : public TableRowVisitor {
public:
    // dbSupport is not owned and outlives the reader.
    explicit RadioButtonTableReader(MsiDbSupport* dbSupport) : dbSupport_(dbSupport) {}
    ~RadioButtonTableReader() override;
    RadioButtonTableReader(const RadioButtonTableReader&) = delete;
    RadioButtonTableReader& operator=(const RadioButtonTableReader&) = delete;

    // Clears, then reads the RadioButton rows whose Property equals the
    // group's property (bound), in Order. The group must outlive the records.
    void Load(const ControlRecord& group);
    // The group the rows are read for; null until set.
    void SetGroup(const ControlRecord* group) { group_ = group; }
    // Destroys the records read so far.
    void Clear();

    const std::vector<std::unique_ptr<RadioButtonRecord>>& GetRecords() const { return records_; }

    // One RadioButton row: Property, Order, Value, X, Y, Width, Height, Text,
    // Help; ignored without a group.
    bool OnRow(const std::vector<std::wstring>& values) override;

private:
    MsiDbSupport* dbSupport_;
    const ControlRecord* group_ = nullptr;
    std::vector<std::unique_ptr<RadioButtonRecord>> records_;
};
