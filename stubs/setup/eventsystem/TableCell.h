#pragma once
// One cell of a row read by MsiDbSupport::ReadTableCells: a text, or for a
// stream column the bytes of that row's stream.
#include <cstdint>
#include <string>
#include <vector>

class TableCell {
public:
    TableCell(std::wstring text, const std::vector<uint8_t>* binary) : text_(std::move(text)), binary_(binary) {}
    virtual ~TableCell() = default;

    // The value; empty for a stream cell.
    const std::wstring& GetText() const { return text_; }
    // The stream's bytes, owned by the reader of the call; null for a
    // non-stream cell and for a stream cell whose stream was not read.
    const std::vector<uint8_t>* GetBinary() const { return binary_; }

private:
    std::wstring text_;
    const std::vector<uint8_t>* binary_;
};
