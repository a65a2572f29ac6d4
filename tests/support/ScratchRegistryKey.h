#pragma once
// A unique key under HKCU\Software\TwTest, removed with its subtree at the end
// of the scope, and a guard that maps a predefined root key onto it.
#include <windows.h>
#include <string>

class ScratchRegistryKey {
public:
    ScratchRegistryKey();
    ~ScratchRegistryKey();
    ScratchRegistryKey(const ScratchRegistryKey&) = delete;
    ScratchRegistryKey& operator=(const ScratchRegistryKey&) = delete;

    HKEY Get() const { return key_; }
    // The path below HKEY_CURRENT_USER ("Software\TwTest\<unique>").
    const std::wstring& Path() const { return path_; }

    // Helpers that write below the key; they fail the current test on error.
    void SetString(const std::wstring& subkey, const wchar_t* name, const std::wstring& text,
                   DWORD type = REG_SZ) const;
    // Stores exactly the bytes given, without adding a terminator.
    void SetRaw(const std::wstring& subkey, const wchar_t* name, DWORD type, const void* data, DWORD size) const;
    void SetDword(const std::wstring& subkey, const wchar_t* name, DWORD value) const;
    void CreateSubkey(const std::wstring& subkey) const;
    bool Exists(const std::wstring& subkey) const;

private:
    std::wstring path_;
    HKEY key_ = nullptr;
};

// Redirects a predefined key (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE ...) of
// this process to another key until the end of the scope.
class PredefinedKeyOverride {
public:
    PredefinedKeyOverride(HKEY predefined, HKEY target);
    ~PredefinedKeyOverride();
    PredefinedKeyOverride(const PredefinedKeyOverride&) = delete;
    PredefinedKeyOverride& operator=(const PredefinedKeyOverride&) = delete;

private:
    HKEY predefined_;
};
