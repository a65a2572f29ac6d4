#pragma once
// A registry key at a fixed path below a root, opened when the object is made
// and created on the first write when it did not exist. Never throws.
#include "platform/core/Holders.h"
#include <windows.h>
#include <string>

class RegistryKey {
public:
    // Opens root\subkeyPath with read access (KEY_READ), or read and write
    // access (KEY_READ | KEY_WRITE) when forWriting, plus extraAccess (such as
    // KEY_WOW64_64KEY). A key that cannot be opened leaves IsOpen() false.
    RegistryKey(const std::wstring& subkeyPath, HKEY root, bool forWriting = false, REGSAM extraAccess = 0);
    ~RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool IsOpen() const { return key_.IsValid(); }
    HKEY Get() const { return key_.Get(); }
    const std::wstring& GetSubkeyPath() const { return subkeyPath_; }
    // The root's name, a backslash and the subkey path without a trailing
    // backslash ("HKEY_LOCAL_MACHINE\Software\Vendor"); the root's name alone
    // for an empty path.
    const std::wstring& GetDisplayName() const { return displayName_; }
    HKEY GetRoot() const { return root_; }
    REGSAM GetAccess() const { return access_; }

    // The unexpanded text of a REG_SZ or REG_EXPAND_SZ value (empty name: the
    // default value), without its terminator. Empty when the key is not open,
    // the value is missing, empty or of another type.
    std::wstring ReadString(const wchar_t* valueName) const;
    // Writes a REG_EXPAND_SZ value, creating the key first when it is not open.
    // True when the value was set.
    bool WriteExpandString(const wchar_t* valueName, const std::wstring& text);
    // Writes a REG_DWORD value, creating the key first when it is not open.
    // True when the value was set.
    bool WriteDword(const wchar_t* valueName, DWORD value);

private:
    bool EnsureCreated();

    ScopedRegKey key_;
    std::wstring subkeyPath_;
    std::wstring displayName_;
    HKEY root_;
    REGSAM access_;
};
