#pragma once
// Writes installer transforms with our own code (the system's transform
// generator is missing where the setup runs under Wine). A transform written
// here covers the Property table, the only table the setup changes in its
// working copies: the rows the target inserts, changes and deletes against
// the reference, plus the summary information, in a storage of the
// transform class.
#include <windows.h>
#include <cstdint>
#include <string>

class TransformWriter {
public:
    // Writes (replaces) the transform at transformPath that turns the database
    // at referencePath into the one at targetPath. Its summary names the
    // reference's template, the target's template and page count, the
    // revision "{old}ver;{new}ver;{upgrade}" from both Property tables, and
    // the error conditions and validation flags given. Both databases are
    // opened read-only. Returns ERROR_SUCCESS, the installer's code when a
    // database or its Property table cannot be read, or ERROR_WRITE_FAULT when
    // the file cannot be written or a text outgrows the pool's 65535 bytes (a
    // partial file is deleted).
    static UINT Write(const std::wstring& referencePath, const std::wstring& targetPath,
                      const std::wstring& transformPath, uint16_t errorConditions, uint16_t validation);
};

// The class of a transform storage, {000C1082-0000-0000-C000-000000000046}.
extern const CLSID kMsiTransformClassId;

// The code page in the string pool of the database file at path (0 for a
// neutral database); false when the file or its pool cannot be read.
bool ReadDatabaseCodePage(const std::wstring& path, UINT& codePage);
