#pragma once
// Lists the value names of one registry key.
#include "platform/core/Holders.h"
#include "platform/core/RcString.h"
#include <windows.h>
#include <vector>

class RegistryValueReader {
public:
    // Opens the key named by keyPath ("HKLM\Software\Vendor"; root names as
    // GetRegistryRoot takes them) for KEY_READ plus viewFlag (0,
    // KEY_WOW64_64KEY or KEY_WOW64_32KEY). A path that names no key, or a
    // key that cannot be opened, leaves the reader closed.
    explicit RegistryValueReader(const wchar_t* keyPath, REGSAM viewFlag = 0);
    // The same below an explicit root; subKey may be empty for the root.
    RegistryValueReader(HKEY root, const wchar_t* subKey, REGSAM viewFlag = 0);
    ~RegistryValueReader() = default;  // the holder closes the key
    RegistryValueReader(const RegistryValueReader&) = delete;
    RegistryValueReader& operator=(const RegistryValueReader&) = delete;

    bool IsOpen() const { return key_.IsValid(); }
    HKEY GetRoot() const { return root_; }
    const RcString& GetKeyPath() const { return keyPath_; }

    // Clears names and fills it with the key's value names in enumeration
    // order. False when no key is open (names untouched) or the enumeration
    // stopped on an error other than its end (names holds what was read).
    bool GetValueNames(std::vector<RcString>& names) const;

private:
    void OpenKey(const wchar_t* subKey, REGSAM viewFlag);

    HKEY root_ = nullptr;
    ScopedRegKey key_;
    RcString keyPath_;
};
