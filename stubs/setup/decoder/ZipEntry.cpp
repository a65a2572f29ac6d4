/*
 * Turns one central directory record into a ZipEntry. Parse reads the fixed fields, checks that
 * the whole record is present, and lets ParseExtra collect what the extra area says about zip64,
 * AES, the Unicode name and the times. Only then does it decide whether the member can be decoded,
 * since an AES member hides its real method in the extra area. Name, folder flag and time follow,
 * each preferring the more exact source and falling back to the older field.
 */
#include "stubs/setup/decoder/ZipEntry.h"
#include "stubs/setup/decoder/ZipFormat.h"
#include <windows.h>
#include <zlib.h>

namespace {

// Host systems as found in the high byte of the made-by field; they decide how the external
// attributes are read.
constexpr uint16_t kHostDos = 0;
constexpr uint16_t kHostUnix = 3;
constexpr uint16_t kHostNtfs = 10;
constexpr uint16_t kHostVfat = 14;
constexpr uint32_t kDosDirectoryAttribute = 0x10;
// Unix file type bits, in octal as in a mode: 0040755 masked with 0170000 gives 0040000, a folder.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixDirectory = 0040000;
constexpr uint32_t kOemCodePage = 437;

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

// Converts in two calls, the first to learn the length and the second to fill the string.
// Malformed UTF-8 is an error; for other code pages no such check is requested.
bool Decode(const uint8_t* bytes, size_t length, UINT codePage, std::wstring& out) {
    out.clear();
    // MultiByteToWideChar treats a length of 0 as an error, so an empty text has to succeed here.
    if (length == 0)
        return true;
    const char* text = reinterpret_cast<const char*>(bytes);
    DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    int count = MultiByteToWideChar(codePage, flags, text, static_cast<int>(length), nullptr, 0);
    if (count <= 0)
        return false;
    out.resize(count);
    return MultiByteToWideChar(codePage, flags, text, static_cast<int>(length), &out[0], count) == count;
}

bool DecodeName(const uint8_t* bytes, size_t length, bool utf8, std::wstring& out) {
    if (utf8)
        return Decode(bytes, length, CP_UTF8, out);
    if (Decode(bytes, length, kOemCodePage, out))
        return true;
    // A system without the 437 table: the OEM page is the nearest thing.
    return Decode(bytes, length, CP_OEMCP, out);
}

// DOS times are local times, converted with the time zone settings of this machine. A date that is
// none, such as month 0, sets ok to false and returns 0.
uint64_t DosToFileTime(uint16_t date, uint16_t time, bool& ok) {
    FILETIME local, utc;
    ok = DosDateTimeToFileTime(date, time, &local) && LocalFileTimeToFileTime(&local, &utc);
    return ok ? (static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime : 0;
}

struct ExtraFields {
    bool zip64 = false;
    bool aes = false;
    bool aesValid = false;
    uint16_t aesVersion = 0;
    uint8_t aesStrength = 0;
    uint16_t aesMethod = 0;
    bool unicodeName = false;
    std::wstring unicodeNameText;
    bool hasTime = false;
    uint64_t time = 0;
};

// Collects the known fields into out and skips the others. Throughout the walk at stays no larger
// than length, so the unsigned subtraction cannot wrap.
void ParseExtra(const uint8_t* p, size_t length, const uint8_t* rawName, size_t rawNameLength, ExtraFields& out) {
    size_t at = 0;
    // Fields are (id, size, data); tools that pad the area with odd bytes end
    // the walk early instead of making the record unreadable.
    while (length - at >= 4) {
        uint16_t id = zip::Read16(p + at);
        uint16_t size = zip::Read16(p + at + 2);
        at += 4;
        if (size > length - at)
            break;
        const uint8_t* data = p + at;
        switch (id) {
        case zip::kExtraZip64:
            out.zip64 = true;
            break;
        case zip::kExtraAes:
            out.aes = true;
            // Seven bytes: version (2), the letters AE, strength (1) and the real method (2). A
            // field without them leaves aes set but aesValid false, which Parse reports as damage
            // for an AES member.
            if (size >= 7 && data[2] == 'A' && data[3] == 'E') {
                out.aesValid = true;
                out.aesVersion = zip::Read16(data);
                out.aesStrength = data[4];
                out.aesMethod = zip::Read16(data + 5);
            }
            break;
        case zip::kExtraUnicodePath:
            // Only trusted while its CRC still matches the stored name: a tool
            // that renamed the member without knowing the field leaves it stale.
            if (size >= 5 && data[0] == 1 &&
                zip::Read32(data + 1) == crc32(0, rawName, static_cast<uInt>(rawNameLength)))
                out.unicodeName = Decode(data + 5, size - 5, CP_UTF8, out.unicodeNameText);
            break;
        case zip::kExtraNtfsTimes:
            // Four reserved bytes, then an attribute with tag 1 and size 24 or more, holding three
            // FILETIME values: 4 + 4 + 24 = 32. The first of the three is the modification time.
            if (size >= 32 && zip::Read16(data + 4) == 1 && zip::Read16(data + 6) >= 24) {
                out.hasTime = true;
                out.time = zip::Read64(data + 8);
            }
            break;
        case zip::kExtraUnixTime:
            // Gives way to an NTFS time, which is finer than whole seconds; an NTFS field that
            // comes later overwrites this one, so their order does not matter. Bit 0 says that a
            // modification time is present.
            if (!out.hasTime && size >= 5 && (data[0] & 1)) {
                // The seconds are signed, so times before 1970 work: -1 becomes
                // 116444735990000000.
                int32_t seconds = static_cast<int32_t>(zip::Read32(data + 1));
                int64_t ticks = static_cast<int64_t>(seconds) * 10000000 + static_cast<int64_t>(kUnixEpochAsFileTime);
                if (ticks > 0) {
                    out.hasTime = true;
                    out.time = static_cast<uint64_t>(ticks);
                }
            }
            break;
        default:
            break;
        }
        at += size;
    }
}

}  // namespace

// Works on a local entry and assigns the results at the end, so a refused record leaves entry and
// consumed untouched.
ZipEntry::ParseResult ZipEntry::Parse(const uint8_t* p, size_t available, ZipEntry& entry, size_t& consumed) {
    if (available < zip::kCentralHeaderSize || zip::Read32(p) != zip::kCentralHeaderSignature)
        return ParseResult::kDamaged;
    uint16_t madeBy = zip::Read16(p + 4);
    uint16_t flags = zip::Read16(p + 8);
    uint16_t method = zip::Read16(p + 10);
    uint16_t dosTime = zip::Read16(p + 12);
    uint16_t dosDate = zip::Read16(p + 14);
    uint32_t crc = zip::Read32(p + 16);
    uint32_t compressed = zip::Read32(p + 20);
    uint32_t uncompressed = zip::Read32(p + 24);
    size_t nameLength = zip::Read16(p + 28);
    size_t extraLength = zip::Read16(p + 30);
    size_t commentLength = zip::Read16(p + 32);
    uint16_t diskStart = zip::Read16(p + 34);
    uint32_t external = zip::Read32(p + 38);
    uint32_t localOffset = zip::Read32(p + 42);

    // The three lengths are 16-bit values, so the sum is at most 46 + 3 * 65535 = 196651. It must
    // be checked before the name and the extra area are read.
    size_t length = zip::kCentralHeaderSize + nameLength + extraLength + commentLength;
    if (length > available)
        return ParseResult::kDamaged;
    const uint8_t* rawName = p + zip::kCentralHeaderSize;

    ExtraFields extra;
    ParseExtra(rawName + nameLength, extraLength, rawName, nameLength, extra);

    if (compressed == zip::kZip64Marker32 || uncompressed == zip::kZip64Marker32 ||
        localOffset == zip::kZip64Marker32 || diskStart == zip::kZip64Marker16 || extra.zip64)
        return ParseResult::kUnsupported;
    if (diskStart != 0 || (flags & zip::kFlagStrongEncryption))
        return ParseResult::kUnsupported;

    ZipEntry e;
    e.flags = flags;
    e.method = method;
    e.crc = crc;
    e.compressedSize = compressed;
    e.uncompressedSize = uncompressed;
    e.localHeaderOffset = localOffset;

    if (method == zip::kMethodAes) {
        if (!extra.aes || !extra.aesValid || !(flags & zip::kFlagEncrypted))
            return ParseResult::kDamaged;
        if ((extra.aesVersion != 1 && extra.aesVersion != 2) || extra.aesStrength < 1 || extra.aesStrength > 3)
            return ParseResult::kUnsupported;
        e.aes = true;
        e.aesVersion = extra.aesVersion;
        e.aesStrength = extra.aesStrength;
        e.aesMethod = extra.aesMethod;
    } else if (flags & zip::kFlagEncrypted) {
        // The traditional PKWARE cipher is too weak to be worth decoding.
        return ParseResult::kUnsupported;
    }
    // Needs the AES fields set above, because DataMethod returns the inner method for an AES
    // member.
    uint16_t dataMethod = e.DataMethod();
    if (dataMethod != zip::kMethodStored && dataMethod != zip::kMethodDeflated)
        return ParseResult::kUnsupported;
    // The salt takes 4 * (strength + 1) bytes, that is 8, 12 or 16. For strength 3 the least size
    // is 2 + 10 + 16 = 28, with no ciphertext at all.
    if (e.aes && compressed < zip::kAesVerifierSize + zip::kAesAuthCodeSize + 4u * (e.aesStrength + 1u))
        return ParseResult::kDamaged;

    if (extra.unicodeName)
        e.name = extra.unicodeNameText;
    else if (!DecodeName(rawName, nameLength, (flags & zip::kFlagUtf8Names) != 0, e.name))
        return ParseResult::kDamaged;

    uint16_t host = madeBy >> 8;
    wchar_t last = e.name.empty() ? L'\0' : e.name.back();
    // A trailing separator marks a folder whatever the host. Otherwise the attributes decide: the
    // DOS bit in the low part, or the Unix mode in the upper 16 bits.
    e.directory = last == L'/' || last == L'\\' ||
                  ((host == kHostDos || host == kHostNtfs || host == kHostVfat) && (external & kDosDirectoryAttribute)) ||
                  (host == kHostUnix && ((external >> 16) & kUnixTypeMask) == kUnixDirectory);

    if (extra.hasTime) {
        e.hasModifiedTime = true;
        e.modifiedTime = extra.time;
    } else {
        bool ok = false;
        e.modifiedTime = DosToFileTime(dosDate, dosTime, ok);
        e.hasModifiedTime = ok;
    }

    entry = std::move(e);
    consumed = length;
    return ParseResult::kOk;
}
