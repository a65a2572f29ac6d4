/*
 * Builds ZIP archives as byte strings and finds records in finished ones. Add and AddFolder queue
 * members whose fields the caller may change through the returned reference until Build runs.
 * Build then writes local headers and data into one buffer and central records into another, and
 * joins them before the end record. The lookup functions go the other way: from the end record to
 * the central directory, and from there to a member's local header. Numbers are little-endian
 * throughout.
 */
#include "tests/decoder/ZipBuilder.h"
#include <zlib.h>
#include <stdexcept>
#include <vector>

namespace {
// Writes the low byte first and drops everything above 16 bits: 0x0314 becomes 14 03.
void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// DOS stamps pack hours from bit 11, minutes from bit 5 and seconds in steps of two below that;
// dates count years from 1980. Being constant, they keep the clock out of the archive bytes.
constexpr uint16_t kDosTime = (12 << 11) | (30 << 5);             // 12:30:00
constexpr uint16_t kDosDate = ((2020 - 1980) << 9) | (6 << 5) | 15;  // 2020-06-15
}  // namespace

std::string RawDeflate(const std::string& data) {
    z_stream s = {};
    // Negative window bits make zlib leave out its own header and checksum, since a ZIP member
    // holds the bare deflate stream.
    if (deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // With room for deflateBound bytes a single Z_FINISH call can complete the stream; anything
    // but Z_STREAM_END is therefore an error.
    std::string out(deflateBound(&s, data.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&s, Z_FINISH);
    // Released before the result is checked, so the throw below does not leak the stream.
    // total_out stays readable in the struct afterwards.
    deflateEnd(&s);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(s.total_out);
    return out;
}

uint32_t Crc32(const std::string& data) {
    return crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
}

std::string ExtraField(uint16_t id, const std::string& data) {
    std::string out;
    Put16(out, id);
    Put16(out, static_cast<uint32_t>(data.size()));
    return out + data;
}

ZipMember& ZipBuilder::Add(const std::string& name, const std::string& data, bool deflate) {
    ZipMember m;
    m.name = name;
    m.data = data;
    m.deflate = deflate;
    // The upper 16 bits hold the Unix mode, here a regular file with rw-r--r--.
    m.externalAttributes = 0100644u << 16;
    members_.push_back(m);
    return members_.back();
}

ZipMember& ZipBuilder::AddFolder(const std::string& name) {
    ZipMember& m = Add(name, std::string());
    // Unix directory mode rwxr-xr-x above, the DOS directory bit 0x10 below. The name is stored as
    // given, so a trailing slash is up to the caller.
    m.externalAttributes = (040755u << 16) | 0x10;
    return m;
}

std::string ZipBuilder::Build(const std::string& comment) const {
    std::string out, central;
    std::vector<uint32_t> offsets;
    for (const ZipMember& m : members_) {
        // Overrides change only what the headers claim. The bytes written still follow m.deflate
        // and m.data, so a member can announce a CRC, size or method that its data contradicts.
        std::string stored = m.deflate ? RawDeflate(m.data) : m.data;
        uint32_t crc = m.crc.value_or(Crc32(m.data));
        uint32_t csize = m.compressedSize.value_or(static_cast<uint32_t>(stored.size()));
        uint32_t usize = m.uncompressedSize.value_or(static_cast<uint32_t>(m.data.size()));
        uint16_t method = m.method.value_or(m.deflate ? 8 : 0);
        uint32_t offset;
        // The index must name an earlier member, because offsets holds only those already handled;
        // at() throws for any other. The member's own data is not written, but its sizes and CRC
        // still go into its central record.
        if (m.sharedLocalOf) {
            offset = offsets.at(*m.sharedLocalOf);
        } else {
            offset = static_cast<uint32_t>(out.size());
            Put32(out, 0x04034b50);
            Put16(out, 20);
            Put16(out, m.flags);
            Put16(out, method);
            Put16(out, kDosTime);
            Put16(out, kDosDate);
            Put32(out, crc);
            Put32(out, csize);
            Put32(out, usize);
            Put16(out, static_cast<uint32_t>(m.name.size()));
            // The local extra area is always empty; centralExtra goes into the central record
            // alone.
            Put16(out, 0);
            out += m.name;
            out += stored;
        }
        offsets.push_back(offset);
        Put32(central, 0x02014b50);
        Put16(central, m.madeBy);
        Put16(central, 20);
        Put16(central, m.flags);
        Put16(central, method);
        Put16(central, kDosTime);
        Put16(central, kDosDate);
        Put32(central, crc);
        Put32(central, csize);
        Put32(central, usize);
        Put16(central, static_cast<uint32_t>(m.name.size()));
        Put16(central, static_cast<uint32_t>(m.centralExtra.size()));
        // Three empty fields: comment length, disk number and internal attributes.
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, m.externalAttributes);
        Put32(central, offset);
        central += m.name;
        central += m.centralExtra;
    }
    // Taken before the central records are appended, since this is where they start.
    uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(members_.size()));
    Put16(out, static_cast<uint32_t>(members_.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, static_cast<uint32_t>(comment.size()));
    out += comment;
    return out;
}

namespace {
uint32_t Get16(const std::string& s, size_t at) {
    // The casts stop bytes from 0x80 up from being sign-extended, and at() throws when a read
    // would pass the end.
    return static_cast<uint8_t>(s.at(at)) | (static_cast<uint8_t>(s.at(at + 1)) << 8);
}
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | (Get16(s, at + 2) << 16); }
}  // namespace

// The count and the directory offset come from the last end record. If names repeat, the first
// record wins; if none matches, where is left as it was.
bool LocateMember(const std::string& archive, const std::string& name, MemberLocation& where) {
    size_t end = archive.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos)
        return false;
    size_t count = Get16(archive, end + 10);
    size_t at = Get32(archive, end + 16);
    for (size_t i = 0; i < count; ++i) {
        size_t nameLength = Get16(archive, at + 28), extraLength = Get16(archive, at + 30);
        size_t commentLength = Get16(archive, at + 32);
        // A central record has 46 fixed bytes before its name, a local header 30. The local name
        // and extra lengths are read from the local header itself, because they may differ from
        // the central ones, and the data offset depends on them.
        if (archive.compare(at + 46, nameLength, name) == 0 && nameLength == name.size()) {
            where.central = at;
            where.centralExtra = at + 46 + nameLength;
            where.centralExtraLength = extraLength;
            where.local = Get32(archive, at + 42);
            where.localExtra = where.local + 30 + Get16(archive, where.local + 26);
            where.localExtraLength = Get16(archive, where.local + 28);
            where.data = where.localExtra + where.localExtraLength;
            return true;
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    return false;
}

size_t FindExtraField(const std::string& archive, size_t start, size_t length, uint16_t id) {
    // Each step skips the 4-byte header and its data: a field at 100 with 7 data bytes puts the
    // next one at 111.
    for (size_t at = start; at + 4 <= start + length; at += 4 + Get16(archive, at + 2))
        if (Get16(archive, at) == id)
            return at + 4;
    return std::string::npos;
}
