#pragma once
// Decoding of the payload's file table and name/value table from bytes in
// memory. Pure: no I/O. Names are checked so that no entry can be placed
// outside the folder it is extracted to.
#include "platform/core/RcString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One record of the file table, with the reader's own state.
struct PayloadEntry {
    uint32_t group = 0;
    uint32_t kind = 0;
    uint32_t flags = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    uint32_t nameLength = 0;
    RcString name;
    bool extracted = false;
};

// One record of the name/value table: a package file beside the executable.
struct PayloadNameValue {
    RcString name;
    uint32_t kind = 0;
};

enum class TableParse {
    kOk,
    kTruncated,   // the bytes end inside a record: read more, or the file is short
    kEmptyName,   // a record with nameLength 0
    kBadName,     // a name that is too long or would leave its target folder
};

// Longest name accepted, in UTF-16 code units.
constexpr uint32_t kMaxPayloadNameLength = 32767;

// True for a relative path that stays below the folder it is appended to: not
// empty, no leading separator, no drive or stream colon, no "." or ".."
// component, no empty component, no control characters. Both '\' and '/'
// count as separators.
bool IsSafeRelativeName(const wchar_t* name, size_t length);

// Decodes count file-table records from the start of the bytes and appends
// them (not extracted). consumed is the number of bytes used on success.
// Records already appended stay when the result is not kOk.
TableParse ParseFileTable(const uint8_t* bytes, size_t length, uint32_t count,
                          std::vector<PayloadEntry>& entries, size_t& consumed);

// The same for count name/value records.
TableParse ParseNameValueTable(const uint8_t* bytes, size_t length, uint32_t count,
                               std::vector<PayloadNameValue>& values, size_t& consumed);
