/*
 * Finds where a member's data starts by reading its local header, and refuses a header that
 * contradicts the central directory record. header is set only on kOk.
 */
#include "stubs/setup/decoder/LocalHeader.h"
#include "stubs/setup/decoder/ZipFormat.h"

LocalHeader::ReadResult LocalHeader::Read(const ArchiveReader& reader, const ZipEntry& entry, LocalHeader& header) {
    uint8_t fixed[zip::kLocalHeaderSize];
    // The offset is compared first so that the unsigned subtraction cannot wrap.
    if (entry.localHeaderOffset > reader.Size() || reader.Size() - entry.localHeaderOffset < sizeof(fixed))
        return ReadResult::kDamaged;
    if (!reader.ReadAt(entry.localHeaderOffset, fixed, sizeof(fixed)))
        return ReadResult::kReadFailed;
    if (zip::Read32(fixed) != zip::kLocalHeaderSignature)
        return ReadResult::kDamaged;
    uint16_t flags = zip::Read16(fixed + 6);
    uint16_t method = zip::Read16(fixed + 8);
    if (method != entry.method || (flags & zip::kFlagEncrypted) != (entry.flags & zip::kFlagEncrypted))
        return ReadResult::kDamaged;
    // Sizes and CRC here may be zero (written later in a data descriptor):
    // the central directory's values are the ones used.
    uint64_t data = entry.localHeaderOffset + sizeof(fixed) + zip::Read16(fixed + 26) +
                    zip::Read16(fixed + 28);
    // The name and the extra field lie between header and data: offset 1000, 30 header bytes, a
    // name of 8 and no extra field give 1038.
    if (data > reader.Size() || reader.Size() - data < entry.compressedSize)
        return ReadResult::kDamaged;
    header.dataOffset = data;
    return ReadResult::kOk;
}
