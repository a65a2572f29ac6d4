/*
 * Turns the raw bytes of the file table and the name/value table into records. Both parsers walk a
 * run of fixed heads, each followed by a UTF-16 name, and share ReadName, which admits a name only
 * if IsSafeRelativeName accepts it. The first bad record stops the parse: records before it stay
 * in the caller's vector, and consumed is not set.
 */
#include "stubs/setup/bootstrapper/PayloadTables.h"

#include "stubs/setup/bootstrapper/PayloadFormat.h"

namespace {

uint32_t ReadU32(const uint8_t* p) {
    // Each byte is widened before the shift, since a plain byte would be promoted to a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Reads a name of nameLength code units at bytes[at]; advances at.
TableParse ReadName(const uint8_t* bytes, size_t length, size_t& at, uint32_t nameLength, RcString& name) {
    if (nameLength == 0) return TableParse::kEmptyName;
    if (nameLength > kMaxPayloadNameLength) return TableParse::kBadName;
    const size_t byteCount = static_cast<size_t>(nameLength) * 2;
    // at never exceeds length, so the subtraction cannot wrap, whereas at + byteCount might.
    if (length - at < byteCount) return TableParse::kTruncated;
    std::wstring text(nameLength, L'\0');
    for (uint32_t i = 0; i < nameLength; ++i) {
        text[i] = static_cast<wchar_t>(bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8);
    }
    if (!IsSafeRelativeName(text.data(), text.size())) return TableParse::kBadName;
    at += byteCount;
    name = RcString(std::move(text));
    return TableParse::kOk;
}

}  // namespace

bool IsSafeRelativeName(const wchar_t* name, size_t length) {
    if (name == nullptr || length == 0) return false;
    size_t componentStart = 0;
    // Runs one step past the last character so that the final component is checked too. In "a\"
    // that step finds an empty component and refuses the name.
    for (size_t i = 0; i <= length; ++i) {
        const bool end = i == length || IsSeparator(name[i]);
        if (!end) {
            const wchar_t c = name[i];
            if (c < 0x20 || c == L':') return false;
            continue;
        }
        const size_t componentLength = i - componentStart;
        // An empty component also covers a leading separator ("\x", "\\srv").
        if (componentLength == 0) return false;
        const wchar_t* component = name + componentStart;
        bool onlyDots = true;
        for (size_t j = 0; j < componentLength; ++j) onlyDots = onlyDots && component[j] == L'.';
        // Windows drops trailing dots, so "..." resolves like "..".
        if (onlyDots) return false;
        componentStart = i + 1;
    }
    return true;
}

TableParse ParseFileTable(const uint8_t* bytes, size_t length, uint32_t count,
                          std::vector<PayloadEntry>& entries, size_t& consumed) {
    size_t at = 0;
    for (uint32_t n = 0; n < count; ++n) {
        // A record takes 24 bytes plus two for each name character, so a five-character name makes
        // 34. Checking the whole head first lets the six fields be read without further tests.
        if (length - at < PayloadFormat::kEntryHeadSize) return TableParse::kTruncated;
        PayloadEntry entry;
        const uint8_t* head = bytes + at;
        entry.group = ReadU32(head + 0);
        entry.kind = ReadU32(head + 4);
        entry.flags = ReadU32(head + 8);
        entry.size = ReadU32(head + 12);
        entry.offset = ReadU32(head + 16);
        entry.nameLength = ReadU32(head + 20);
        at += PayloadFormat::kEntryHeadSize;
        const TableParse r = ReadName(bytes, length, at, entry.nameLength, entry.name);
        if (r != TableParse::kOk) return r;
        entries.push_back(std::move(entry));
    }
    consumed = at;
    return TableParse::kOk;
}

TableParse ParseNameValueTable(const uint8_t* bytes, size_t length, uint32_t count,
                               std::vector<PayloadNameValue>& values, size_t& consumed) {
    size_t at = 0;
    for (uint32_t n = 0; n < count; ++n) {
        if (length - at < PayloadFormat::kNameValueHeadSize) return TableParse::kTruncated;
        PayloadNameValue value;
        // The head here is only a kind and a name length.
        value.kind = ReadU32(bytes + at);
        const uint32_t nameLength = ReadU32(bytes + at + 4);
        at += PayloadFormat::kNameValueHeadSize;
        const TableParse r = ReadName(bytes, length, at, nameLength, value.name);
        if (r != TableParse::kOk) return r;
        values.push_back(std::move(value));
    }
    consumed = at;
    return TableParse::kOk;
}
