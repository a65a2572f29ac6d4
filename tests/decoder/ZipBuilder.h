#pragma once
// Writes small ZIP archives in memory, with every field open to tampering:
// the fixtures that real tools refuse to make (bad CRCs, hostile names,
// sizes that do not fit the data, zip64 markers).
#include <cstdint>
#include <optional>
#include <string>
#include <deque>

struct ZipMember {
    std::string name;  // the stored name bytes
    std::string data;  // the plain data
    bool deflate = false;
    uint16_t flags = 0;
    uint16_t madeBy = 0x0314;  // Unix, 2.0
    uint32_t externalAttributes = 0;
    // Values written instead of the true ones (local header and central record).
    std::optional<uint16_t> method;
    std::optional<uint32_t> crc;
    std::optional<uint32_t> compressedSize;
    std::optional<uint32_t> uncompressedSize;
    std::string centralExtra;
    // Only a central record, pointing at the local header of member
    // sharedLocalOf: many records over one small run of data.
    std::optional<size_t> sharedLocalOf;
};

class ZipBuilder {
public:
    ZipMember& Add(const std::string& name, const std::string& data, bool deflate = false);
    ZipMember& AddFolder(const std::string& name);
    // The archive bytes; comment goes after the end record.
    std::string Build(const std::string& comment = std::string()) const;

private:
    std::deque<ZipMember> members_;  // references from Add stay valid
};

// Raw deflate of data (as stored in a ZIP member).
std::string RawDeflate(const std::string& data);
uint32_t Crc32(const std::string& data);
// An extra field: id, size and data.
std::string ExtraField(uint16_t id, const std::string& data);

// Where a member's records lie in an archive (for patching real fixtures).
struct MemberLocation {
    size_t central = 0;     // its central directory record
    size_t local = 0;       // its local header
    size_t data = 0;        // its first data byte
    size_t localExtra = 0;  // its local extra area and length
    size_t localExtraLength = 0;
    size_t centralExtra = 0;
    size_t centralExtraLength = 0;
};
// Finds the member called name through the central directory; false when absent.
bool LocateMember(const std::string& archive, const std::string& name, MemberLocation& where);
// The offset of the data of extra field id within [start, start + length), or std::string::npos.
size_t FindExtraField(const std::string& archive, size_t start, size_t length, uint16_t id);
