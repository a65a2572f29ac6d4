#pragma once
// Receives the stream columns that MsiTableReader reads.
#include <cstdint>
#include <string>
#include <vector>

class BinaryStreamSink {
public:
    virtual ~BinaryStreamSink() = default;
    // The folder for stream files (no trailing backslash).
    virtual std::wstring GetFolder() = 0;
    // A buffer to fill with the stream of the named row, or null to have the
    // stream written to GetFolder() + "\" + name.
    virtual std::vector<uint8_t>* GetBuffer(const std::wstring& name) = 0;
    // Told of the file just before the reader writes it.
    virtual void FileWritten(const std::wstring& name, const std::wstring& path) = 0;
};
