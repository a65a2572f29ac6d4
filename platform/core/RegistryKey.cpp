/*
 * Opens one registry key in the constructor and keeps its path, root and access rights so that it
 * can still be created later. Reading needs an open key, while both write methods go through
 * EnsureCreated first.
 */
#include "platform/core/RegistryKey.h"
#include "platform/core/Registry.h"
#include <vector>

RegistryKey::RegistryKey(const std::wstring& subkeyPath, HKEY root, bool forWriting, REGSAM extraAccess)
    : subkeyPath_(subkeyPath), root_(root), access_(extraAccess | (forWriting ? KEY_READ | KEY_WRITE : KEY_READ)) {
    std::wstring trimmed = subkeyPath;
    // Trimming affects only the display name; opening and creating use the path as given.
    while (!trimmed.empty() && trimmed.back() == L'\\')
        trimmed.pop_back();
    displayName_ = GetRegistryRootName(root);
    if (!trimmed.empty())
        displayName_ += L"\\" + trimmed;
    if (RegOpenKeyExW(root_, subkeyPath_.c_str(), 0, access_, key_.Receive()) != ERROR_SUCCESS)
        key_.Reset();
}

std::wstring RegistryKey::ReadString(const wchar_t* valueName) const {
    if (!IsOpen())
        return std::wstring();
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key_.Get(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0 ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::wstring();
    // One spare terminator past the size the system was told.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    DWORD got = size;
    // The type is checked again because the value can change between the two calls; if it has
    // outgrown the buffer, this call fails and the result is empty.
    if (RegQueryValueExW(key_.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::wstring();
    size_t length = got / sizeof(wchar_t);
    // Drops one terminator at most: "ab" stored with its NUL has 6 bytes, so length goes from 3 to
    // 2.
    if (length > 0 && buffer[length - 1] == L'\0')
        --length;
    return std::wstring(buffer.data(), length);
}

bool RegistryKey::EnsureCreated() {
    if (IsOpen())
        return true;
    HKEY created = nullptr;
    // An existing key is opened, not replaced. Including access_ carries a registry view flag from
    // the constructor over to the creation.
    if (RegCreateKeyExW(root_, subkeyPath_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_ | KEY_ALL_ACCESS,
                        nullptr, &created, nullptr) != ERROR_SUCCESS)
        return false;
    key_.Reset(created);
    return true;
}

bool RegistryKey::WriteExpandString(const wchar_t* valueName, const std::wstring& text) {
    if (!EnsureCreated())
        return false;
    // The size is in bytes and includes the terminator, so "ab" gives 6.
    DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key_.Get(), valueName, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          bytes) == ERROR_SUCCESS;
}

bool RegistryKey::WriteDword(const wchar_t* valueName, DWORD value) {
    if (!EnsureCreated())
        return false;
    return RegSetValueExW(key_.Get(), valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}
