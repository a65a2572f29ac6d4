/*
 * Builds the member list of an archive from its tail inwards. Open finds the end record, refuses
 * zip64 and split archives, and derives from the record where the central directory really starts
 * and how far all stored offsets are shifted. ReadEntries then loads that directory in one read
 * and has ZipEntry::Parse take one record after another, adding the shift to each local header
 * offset. Both write straight into the member list and the size total, so Open empties them before
 * it starts and again when ReadEntries fails.
 */
#include "stubs/setup/decoder/ZipArchive.h"
#include "stubs/setup/decoder/DecoderLog.h"
#include "stubs/setup/decoder/ZipFormat.h"
#include <algorithm>

DecoderInitResult ZipArchive::Open(const ArchiveReader& reader) {
    entries_.clear();
    totalFilesSize_ = 0;
    uint64_t size = reader.Size();
    if (size < zip::kEndOfCentralSize) {
        DecoderLog(L"the archive is too short to be a ZIP archive");
        return DecoderInitResult::kNotAnArchive;
    }

    // The end record is the last record; only its comment may follow it.
    uint32_t tailLength = static_cast<uint32_t>(
        std::min<uint64_t>(size, zip::kEndOfCentralSize + zip::kMaxCommentSize + zip::kZip64EndLocatorSize));
    // The tail is at most 22 + 65535 + 20 = 65577 bytes, so it fits 32 bits. The extra 20 keep a
    // zip64 locator in view even in front of a comment of full length.
    uint64_t tailStart = size - tailLength;
    std::vector<uint8_t> tail(tailLength);
    if (!reader.ReadAt(tailStart, tail.data(), tailLength))
        return DecoderInitResult::kReadFailed;
    size_t end = tailLength;
    bool found = false;
    // Searches backwards so that the last match wins. With a tail of 100 bytes the first position
    // tried is 78, where a record without a comment ends exactly at 100; position 0 is tried too.
    for (size_t at = tailLength - zip::kEndOfCentralSize + 1; at-- > 0;) {
        if (zip::Read32(&tail[at]) == zip::kEndOfCentralSignature &&
            at + zip::kEndOfCentralSize + zip::Read16(&tail[at + 20]) <= tailLength) {
            end = at;
            found = true;
            break;
        }
    }
    if (!found) {
        DecoderLog(L"no end of central directory record");
        return DecoderInitResult::kNotAnArchive;
    }
    const uint8_t* record = &tail[end];
    uint64_t endPosition = tailStart + end;

    // The locator stands directly in front of the end record. The first test keeps the index from
    // wrapping when fewer than 20 bytes precede it.
    if (end >= zip::kZip64EndLocatorSize && zip::Read32(&tail[end - zip::kZip64EndLocatorSize]) == zip::kZip64EndLocatorSignature) {
        DecoderLog(L"zip64 archives are not supported");
        return DecoderInitResult::kUnsupported;
    }
    uint16_t disk = zip::Read16(record + 4);
    uint16_t centralDisk = zip::Read16(record + 6);
    uint16_t countOnDisk = zip::Read16(record + 8);
    uint16_t count = zip::Read16(record + 10);
    uint32_t centralSize = zip::Read32(record + 12);
    uint32_t centralOffset = zip::Read32(record + 16);
    if (count == zip::kZip64Marker16 || countOnDisk == zip::kZip64Marker16 || centralSize == zip::kZip64Marker32 ||
        centralOffset == zip::kZip64Marker32) {
        DecoderLog(L"zip64 archives are not supported");
        return DecoderInitResult::kUnsupported;
    }
    if (disk != 0 || centralDisk != 0 || countOnDisk != count) {
        DecoderLog(L"split archives are not supported");
        return DecoderInitResult::kUnsupported;
    }
    // The first test keeps the subtraction in the second from wrapping, and together they ensure
    // that the shift computed below is not negative.
    if (centralSize > endPosition || centralOffset > endPosition - centralSize) {
        DecoderLog(L"the central directory lies outside the archive");
        return DecoderInitResult::kNotAnArchive;
    }
    // Bytes put in front of an archive without adjusting its offsets (a
    // self-extracting stub) shift every record by the same amount.
    uint64_t centralStart = endPosition - centralSize;
    // With the end record at 1600, a directory of 100 bytes and a stored offset of 1000, the
    // directory starts at 1500 and the shift is 500.
    uint64_t shift = centralStart - centralOffset;
    DecoderInitResult result = ReadEntries(reader, centralStart, centralSize, count, shift);
    if (result != DecoderInitResult::kAccepted) {
        entries_.clear();
        totalFilesSize_ = 0;
    }
    return result;
}

DecoderInitResult ZipArchive::ReadEntries(const ArchiveReader& reader, uint64_t centralStart, uint32_t centralSize,
                                          uint32_t count, uint64_t shift) {
    // Each record takes at least 46 bytes, so this bounds the count, and the memory reserved for
    // it, by the directory size before anything is allocated.
    if (static_cast<uint64_t>(count) * zip::kCentralHeaderSize > centralSize) {
        DecoderLog(L"the central directory is shorter than its member count");
        return DecoderInitResult::kNotAnArchive;
    }
    std::vector<uint8_t> central(centralSize);
    if (centralSize && !reader.ReadAt(centralStart, central.data(), centralSize))
        return DecoderInitResult::kReadFailed;
    entries_.reserve(count);
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ZipEntry entry;
        size_t consumed = 0;
        switch (ZipEntry::Parse(central.data() + at, central.size() - at, entry, consumed)) {
        case ZipEntry::ParseResult::kOk:
            break;
        case ZipEntry::ParseResult::kUnsupported:
            DecoderLog(L"member " + std::to_wstring(i) + L" uses zip64, another disk, or an unsupported method or encryption");
            return DecoderInitResult::kUnsupported;
        default:
            DecoderLog(L"central directory record " + std::to_wstring(i) + L" is damaged");
            return DecoderInitResult::kNotAnArchive;
        }
        // Parse refuses a record longer than the bytes it is given, so at never passes the end of
        // the buffer.
        at += consumed;
        entry.localHeaderOffset += shift;
        // A local header needs its 30 fixed bytes in front of the central directory. Testing for a
        // larger offset first keeps the subtraction from wrapping.
        if (entry.localHeaderOffset > centralStart || centralStart - entry.localHeaderOffset < zip::kLocalHeaderSize) {
            DecoderLog(L"the local header of " + entry.name + L" lies outside the archive");
            return DecoderInitResult::kNotAnArchive;
        }
        if (!entry.directory)
            totalFilesSize_ += entry.uncompressedSize;
        entries_.push_back(std::move(entry));
    }
    return DecoderInitResult::kAccepted;
}
