/*
 * Builds payload files and ZIP archives byte by byte in memory, with numbers stored lowest byte
 * first. Both builders append the contents to one buffer and collect the directory records in a
 * second one, then append that directory and a closing record that points back to it. An offset is
 * the buffer's size at that moment, so it must be taken before the bytes it describes are
 * appended.
 */
#include "tests/stubs/setup/bootstrapper/TestPayloadWriter.h"

#include "platform/core/Holders.h"

#include <cstring>

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    // Shifts by 0, 8, 16 and 24 bits: 0x04034b50 is stored as 50 4B 03 04.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void PutBytes(std::vector<uint8_t>& out, const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + length);
}

uint32_t Crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        // One bit per round: 0 - (crc & 1) is all ones when the low bit is set and zero otherwise,
        // so the polynomial is applied or left out without a branch. Empty data gives 0.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace

bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    // Replaces a file that already exists. Empty bytes leave an empty file and count as success,
    // while a short write counts as failure.
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && (bytes.empty() || (WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                                nullptr) && written == bytes.size()));
}

bool WriteTestPayload(const std::wstring& path, uint32_t flags, const std::vector<TestPayloadEntry>& entries) {
    std::vector<uint8_t> out(4096, 0);
    out[0] = 'M';
    out[1] = 'Z';
    const uint32_t payloadStart = static_cast<uint32_t>(out.size());
    std::vector<uint8_t> table;
    for (const TestPayloadEntry& entry : entries) {
        // Works on a copy, so the caller's entry keeps its plain bytes.
        std::vector<uint8_t> data = entry.data;
        if (entry.inverted) {
            // Data shorter than 512 bytes is complemented as a whole; 0x4D becomes 0xB2, and a
            // second pass would bring it back.
            for (size_t i = 0; i < data.size() && i < 512; ++i) data[i] = static_cast<uint8_t>(~data[i]);
        }
        Put32(table, entry.group);
        Put32(table, entry.kind);
        Put32(table, entry.inverted ? 0x2u : 0u);
        Put32(table, static_cast<uint32_t>(data.size()));
        // Offset from the start of the file, taken before the data is appended: the first entry
        // gets 4096, and if it holds 10 bytes the second gets 4106.
        Put32(table, static_cast<uint32_t>(out.size()));
        // The name's length in 16-bit units; no terminator follows the name.
        Put32(table, static_cast<uint32_t>(entry.name.size()));
        for (wchar_t c : entry.name) Put16(table, static_cast<uint16_t>(c));
        PutBytes(out, data.data(), data.size());
    }
    const uint32_t fileTable = static_cast<uint32_t>(out.size());
    PutBytes(out, table.data(), table.size());
    const uint32_t nameValues = static_cast<uint32_t>(out.size());
    // The empty name/value table takes no bytes, so the footer starts at the same offset.
    const uint32_t footer = nameValues;
    Put32(out, 0);
    Put32(out, nameValues);
    Put32(out, static_cast<uint32_t>(entries.size()));
    Put32(out, 100);
    Put32(out, footer);
    Put32(out, fileTable);
    Put32(out, payloadStart);
    PutBytes(out, "D0000000000000000000000000000001", 32);
    Put32(out, flags);
    PutBytes(out, "VADORIRADO", 10);
    return WriteWholeFile(path, out);
}

std::vector<uint8_t> StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> central;
    for (const auto& member : members) {
        const uint32_t crc = Crc32(member.second);
        const uint32_t size = static_cast<uint32_t>(member.second.size());
        // Remembered for the central record further down, through which a reader finds this
        // member's local header.
        const uint32_t local = static_cast<uint32_t>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 10);
        Put16(out, 0);
        Put16(out, 0);  // stored
        Put16(out, 0);
        // As a ZIP date this is day 1, month 1 of 1980; a day or month of 0 would be no valid
        // date.
        Put16(out, 0x21);
        Put32(out, crc);
        // Stored members have equal packed and unpacked sizes, so the same number is written
        // twice.
        Put32(out, size);
        Put32(out, size);
        Put16(out, static_cast<uint16_t>(member.first.size()));
        Put16(out, 0);
        PutBytes(out, member.first.data(), member.first.size());
        PutBytes(out, member.second.data(), member.second.size());

        Put32(central, 0x02014b50);
        Put16(central, 0x0314);
        Put16(central, 10);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, size);
        Put32(central, size);
        Put16(central, static_cast<uint16_t>(member.first.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, local);
        PutBytes(central, member.first.data(), member.first.size());
    }
    const uint32_t centralAt = static_cast<uint32_t>(out.size());
    PutBytes(out, central.data(), central.size());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // Entries on this disk, then entries in total: the same for an archive in one piece.
    Put16(out, static_cast<uint16_t>(members.size()));
    Put16(out, static_cast<uint16_t>(members.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralAt);
    Put16(out, 0);
    return out;
}
