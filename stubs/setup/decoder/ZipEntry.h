#pragma once
// One member of an archive as its central directory record describes it.
#include <cstddef>
#include <cstdint>
#include <string>

struct ZipEntry {
    enum class ParseResult {
        kOk,
        kDamaged,      // the record is cut short or inconsistent
        kUnsupported,  // zip64, another disk, a method or encryption not decoded here
    };

    // Parses the central directory record at data, which holds available
    // bytes; on kOk fills entry and sets consumed to the record's length.
    static ParseResult Parse(const uint8_t* data, size_t available, ZipEntry& entry, size_t& consumed);

    // The member's name as stored, decoded (UTF-8 when flagged or given in a
    // Unicode path field, code page 437 otherwise); separators are not changed.
    std::wstring name;
    uint16_t flags = 0;
    // The stored method (99 for a WinZip AES member).
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    // Archive position of the local header (any bytes in front of the
    // archive's own first record already counted in).
    uint64_t localHeaderOffset = 0;
    bool directory = false;

    // WinZip AES: vendor version 1 (AE-1, CRC kept) or 2 (AE-2, CRC zero),
    // strength 1, 2 or 3 (AES-128, -192, -256), and the method under the
    // encryption.
    bool aes = false;
    uint16_t aesVersion = 0;
    uint8_t aesStrength = 0;
    uint16_t aesMethod = 0;

    // Last modification time as a FILETIME value (UTC), when one is stored.
    bool hasModifiedTime = false;
    uint64_t modifiedTime = 0;

    // The method that produced the plain data.
    uint16_t DataMethod() const { return aes ? aesMethod : method; }
    // AE-2 members carry no CRC; their authentication code covers the data.
    bool HasCrc() const { return !aes || aesVersion == 1; }
};
