#pragma once
// A settings store with INI semantics: sections of key/value entries. Two
// implementations: the parsed in-memory document of the settings file and an
// INI file on disk.
#include "platform/core/RcString.h"
#include <windows.h>
#include <vector>

class IIniStore {
public:
    virtual ~IIniStore() = default;

    // Fills the 4-byte buffer with the first bytes of the backing file (the
    // rest zero when the file is shorter). Returns 0 or a system error code.
    virtual DWORD ReadFirstBytes(BYTE (&buffer)[4]) = 0;
    // Sets value to the key's value in the section. Returns false when the
    // store has no such entry (value is then left as it was, or emptied by a
    // store that cannot tell a missing key from an empty one).
    virtual bool GetValue(const wchar_t* section, const wchar_t* key, RcString& value) = 0;
    // Replaces names by the section names in store order.
    virtual void GetSectionNames(std::vector<RcString>& names) = 0;
    // Writes an entry; true on success.
    virtual bool WriteValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) = 0;
    // Deletes the backing file; true on success.
    virtual bool DeleteFile() = 0;
};
