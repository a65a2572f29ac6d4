#pragma once
// The main ControlRecord: one Control row with the values of its TW_ControlEx
// row merged in, or the same fields given in code (the glass host's made-up
// host records).
#include "stubs/setup/nativeui/ControlRecord.h"
#include <memory>
#include <vector>

// The fields of a record made in code; what is left out is empty or 0.
struct ControlRecordValues {
    std::wstring dialog;
    std::wstring name;
    std::wstring type;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t attributes = 0;
    std::wstring property;
    std::wstring text;
    std::wstring next;
    std::wstring help;
    std::wstring parent;
    int32_t exAttributes = 0;
    std::wstring data;
};

class MergedControlRecord : public ControlRecord {
public:
    explicit MergedControlRecord(ControlRecordValues values);

    // A Control row read with the columns Dialog_, Control, Type, X, Y, Width,
    // Height, Attributes, Property, Text, Control_Next, Help (missing cells
    // read as empty); the offsets are added to X and Y.
    static std::unique_ptr<MergedControlRecord> FromControlRow(const std::vector<std::wstring>& row, int32_t xOffset,
                                                               int32_t yOffset);
    // Takes Type, Parent, Attributes (as ExAttributes) and Data of a
    // TW_ControlEx row read with Dialog_, Control, Type, Parent, Attributes,
    // Data.
    void MergeExRow(const std::vector<std::wstring>& row);

    // Control_Next: the next control of the tab chain, or empty.
    const std::wstring& GetNext() const { return values_.next; }
    const std::wstring& GetHelp() const { return values_.help; }

    const std::wstring& GetDialog() const override { return values_.dialog; }
    const std::wstring& GetName() const override { return values_.name; }
    const std::wstring& GetParent() const override { return values_.parent; }
    const std::wstring& GetProperty() const override { return values_.property; }
    const std::wstring& GetType() const override { return values_.type; }
    void GetRect(RECT& rect) const override;
    void GetScaledRect(RECT& rect) const override;
    int32_t GetAttributes() const override { return values_.attributes; }
    int32_t GetExAttributes() const override { return values_.exAttributes; }
    const std::wstring& GetText() const override { return values_.text; }
    const std::wstring& GetData() const override { return values_.data; }
    const std::wstring& GetTooltip() const override { return tooltip_; }

private:
    ControlRecordValues values_;
    std::wstring tooltip_;
};
