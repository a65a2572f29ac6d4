#pragma once
// One item of a radio button group: a RadioButton row. The dialog and the
// control name are the group's own, shared with the group's record, which
// must outlive the item.
#include "stubs/setup/nativeui/ControlRecord.h"
#include <vector>

class RadioButtonRecord : public ControlRecord {
public:
    // row: Property, Order, Value, X, Y, Width, Height, Text, Help (missing
    // cells read as empty).
    RadioButtonRecord(const std::vector<std::wstring>& row, const ControlRecord& group);

    // The value the group's property takes when this item is chosen; not part
    // of the ControlRecord interface.
    const std::wstring& GetValue() const { return value_; }

    const std::wstring& GetDialog() const override { return groupDialog_; }
    // The group's control name.
    const std::wstring& GetName() const override { return groupName_; }
    // The group's control name.
    const std::wstring& GetParent() const override { return groupName_; }
    const std::wstring& GetProperty() const override { return property_; }
    // Always "RadioButton".
    const std::wstring& GetType() const override;
    void GetRect(RECT& rect) const override;
    void GetScaledRect(RECT& rect) const override;
    int32_t GetAttributes() const override { return 0; }
    int32_t GetExAttributes() const override { return 0; }
    const std::wstring& GetText() const override { return text_; }
    // Always empty.
    const std::wstring& GetData() const override;
    const std::wstring& GetTooltip() const override { return tooltip_; }

private:
    std::wstring property_;
    std::wstring value_;
    int32_t x_;
    int32_t y_;
    int32_t width_;
    int32_t height_;
    std::wstring text_;
    std::wstring help_;
    const std::wstring& groupDialog_;
    const std::wstring& groupName_;
    std::wstring tooltip_;
};
