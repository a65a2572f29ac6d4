/*
 * Builds the bytes of a summary information stream, an OLE property set with one section.
 * Serialize first encodes each property as a Value, then lays out the section as size, count, id
 * and offset table and data, and finally puts the stream header in front. The helpers append
 * little-endian numbers to a growing buffer, so the order of the calls is the file layout.
 */
#include "stubs/setup/eventsystem/TransformSummary.h"

#include <objbase.h>

// The leading character 5 is part of the name: it marks a property set stream in compound files.
const wchar_t kSummaryStreamName[] = L"\005SummaryInformation";

namespace {

// {F29F85E0-4FF9-1068-AB91-08002B27B3D9}
const GUID kSummaryFormatId = {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};

constexpr uint32_t kPidCodePage = 1;
constexpr uint32_t kPidTitle = 2;
constexpr uint32_t kPidTemplate = 7;
constexpr uint32_t kPidLastAuthor = 8;
constexpr uint32_t kPidRevision = 9;
constexpr uint32_t kPidPageCount = 14;
constexpr uint32_t kPidCharCount = 16;

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutBytes(std::vector<uint8_t>& out, const void* bytes, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + size);
}

// Aligns by the length of the buffer itself, which works for a Value because each one starts at a
// multiple of 4 in the section.
void Pad4(std::vector<uint8_t>& out) {
    while (out.size() % 4)
        out.push_back(0);
}

struct Value {
    uint32_t id;
    std::vector<uint8_t> bytes;  // type and data, padded
};

Value Short(uint32_t id, uint16_t value) {
    Value v{id, {}};
    Put32(v.bytes, VT_I2);
    Put16(v.bytes, value);
    Pad4(v.bytes);
    return v;
}

Value Long(uint32_t id, int32_t value) {
    Value v{id, {}};
    Put32(v.bytes, VT_I4);
    Put32(v.bytes, static_cast<uint32_t>(value));
    return v;
}

// The stored length counts the closing zero but not the padding: "Transform" has length 10 and
// takes 4 + 4 + 10 bytes, padded to 20. Empty text, or text that cannot be converted, becomes a
// lone zero with length 1.
Value Text(uint32_t id, const std::wstring& text, UINT codePage) {
    std::string bytes;
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    if (size > 0) {
        bytes.resize(size);
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr,
                            nullptr);
    }
    Value v{id, {}};
    Put32(v.bytes, VT_LPSTR);
    Put32(v.bytes, static_cast<uint32_t>(bytes.size() + 1));
    PutBytes(v.bytes, bytes.data(), bytes.size());
    v.bytes.push_back(0);
    Pad4(v.bytes);
    return v;
}

}  // namespace

std::vector<uint8_t> TransformSummary::Serialize() const {
    // Code page 0 is replaced by the system's actual ANSI code page, so that the recorded number
    // and the encoding of the texts agree.
    const UINT cp = codePage == 0 ? GetACP() : codePage;
    // The last value packs two settings: validation in the upper 16 bits and errorConditions in
    // the lower, so 2 and 5 give 0x00020005.
    const std::vector<Value> values = {
        Short(kPidCodePage, static_cast<uint16_t>(cp)),
        Text(kPidTitle, L"Transform", cp),
        Text(kPidTemplate, referenceTemplate, cp),
        Text(kPidLastAuthor, targetTemplate, cp),
        Text(kPidRevision, revision, cp),
        Long(kPidPageCount, pageCount),
        Long(kPidCharCount, static_cast<int32_t>(errorConditions | (static_cast<uint32_t>(validation) << 16))),
    };

    std::vector<uint8_t> section;
    // Offsets count from the start of the section. With seven values the data begins at 8 + 56 =
    // 64; the code page takes 8 bytes, so the title is at 72 and the next text at 92.
    uint32_t offset = static_cast<uint32_t>(8 + 8 * values.size());
    Put32(section, 0);  // size, patched below
    Put32(section, static_cast<uint32_t>(values.size()));
    for (const Value& v : values) {
        Put32(section, v.id);
        Put32(section, offset);
        offset += static_cast<uint32_t>(v.bytes.size());
    }
    for (const Value& v : values)
        PutBytes(section, v.bytes.data(), v.bytes.size());
    // The size covers the whole section, including its own four bytes, and is known only now.
    const uint32_t size = static_cast<uint32_t>(section.size());
    for (int i = 0; i < 4; ++i)
        section[i] = static_cast<uint8_t>(size >> (8 * i));

    std::vector<uint8_t> out;
    Put16(out, 0xFFFE);  // byte order
    Put16(out, 0);       // format
    Put32(out, 0x00020006);  // Win32, system version 6
    const CLSID none = {};
    PutBytes(out, &none, sizeof(none));
    Put32(out, 1);
    PutBytes(out, &kSummaryFormatId, sizeof(kSummaryFormatId));
    // Position of the section in the stream: 44 bytes are written so far and this field adds 4,
    // giving 48. Anything added to the header must come before this line.
    Put32(out, static_cast<uint32_t>(out.size() + 4));
    PutBytes(out, section.data(), section.size());
    return out;
}
