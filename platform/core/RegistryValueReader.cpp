/*
 * Opens a key once, in the constructor, and lists its value names on request. Both constructors go
 * through OpenKey; without a root or after a failed open key_ stays empty, which GetValueNames
 * checks first.
 */
#include "platform/core/RegistryValueReader.h"

#include "platform/core/Registry.h"

namespace {
// The longest value name the registry allows, plus the terminator.
constexpr DWORD kValueNameBufferSize = 16384;
}

RegistryValueReader::RegistryValueReader(const wchar_t* keyPath, REGSAM viewFlag) : keyPath_(keyPath) {
    root_ = GetRegistryRoot(keyPath);
    if (!root_)
        return;
    // A root was found, so the path has a backslash and separator is not -1.
    int separator = keyPath_.Find(L'\\');
    OpenKey(keyPath_.Mid(separator + 1), viewFlag);
}

RegistryValueReader::RegistryValueReader(HKEY root, const wchar_t* subKey, REGSAM viewFlag)
    : root_(root), keyPath_(subKey) {
    if (root_)
        OpenKey(keyPath_, viewFlag);
}

void RegistryValueReader::OpenKey(const wchar_t* subKey, REGSAM viewFlag) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root_, subKey, 0, KEY_READ | viewFlag, &key) == ERROR_SUCCESS)
        key_.Reset(key);
}

bool RegistryValueReader::GetValueNames(std::vector<RcString>& names) const {
    if (!key_)
        return false;
    names.clear();
    std::wstring name(kValueNameBufferSize, L'\0');
    for (DWORD index = 0;; ++index) {
        // Reset for each call, because RegEnumValueW replaces the capacity with the length of the
        // name it read.
        DWORD length = kValueNameBufferSize;
        LONG rc = RegEnumValueW(key_.Get(), index, &name[0], &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            return true;
        if (rc != ERROR_SUCCESS)
            return false;
        names.emplace_back(name.data(), static_cast<int>(length));
    }
}
