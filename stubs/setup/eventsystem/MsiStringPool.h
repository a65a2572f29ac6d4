#pragma once
// The string pool of an installer storage: the texts a table stream refers to
// by number, serialised as the "_StringPool" (code page, then a length and a
// reference count per text) and "_StringData" (the texts, back to back, in
// the code page) streams.
#include <windows.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class MsiStringPool {
public:
    // codePage: the database's code page (0: the neutral one, stored as the
    // system's ANSI code page would read it).
    explicit MsiStringPool(UINT codePage);

    // The number of text (1, 2, ...), counting one more reference; equal
    // texts share a number. The empty text is 0, the installer's null.
    uint32_t Add(const std::wstring& text);
    // 2, or 3 when the numbers outgrow 16 bits.
    size_t ReferenceSize() const;
    // Appends reference number id in ReferenceSize() bytes, little-endian.
    void AppendReference(std::vector<uint8_t>& out, uint32_t id) const;

    // The two streams. False (nothing written) when a text is longer than
    // the pool's 16-bit lengths can hold.
    bool Serialize(std::vector<uint8_t>& pool, std::vector<uint8_t>& data) const;

    UINT CodePage() const { return codePage_; }

private:
    struct Entry {
        std::string bytes;
        uint16_t references = 0;
    };

    UINT codePage_;
    std::map<std::wstring, uint32_t> ids_;
    std::vector<Entry> entries_;  // entry i is number i + 1
};
