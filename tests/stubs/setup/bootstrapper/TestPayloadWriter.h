#pragma once
// Payloads and ZIP archives made inside the tests, for fixtures whose bytes
// come from the build (the decoder library) or vary per test.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TestPayloadEntry {
    std::wstring name;
    uint32_t group = 0;
    uint32_t kind = 0;
    std::vector<uint8_t> data;
    bool inverted = false;  // the first 512 bytes are stored complemented
};

// Writes 4096 filler bytes followed by the payload (entries, file table, an
// empty name/value table, footer with flags). False when it cannot be written.
bool WriteTestPayload(const std::wstring& path, uint32_t flags, const std::vector<TestPayloadEntry>& entries);

// A ZIP archive of stored members {name with '/', content}.
std::vector<uint8_t> StoredZip(const std::vector<std::pair<std::string, std::string>>& members);

bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes);
