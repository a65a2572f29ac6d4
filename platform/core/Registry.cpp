/*
 * Splits path texts at their backslashes into a root, a subkey and a value name, and reads or
 * deletes through the Win32 registry calls. A path read gets its root from GetRegistryRoot, opens
 * the key and leaves the conversion to ReadRegistryValueAsText, which also works on a key the
 * caller opened. Deletion is separate: it stays below HKEY_CURRENT_USER and climbs from the leaf
 * upwards.
 */
#include "platform/core/Registry.h"
#include "platform/core/Holders.h"
#include "platform/core/Printf.h"
#include <vector>

namespace {

struct RootName {
    const wchar_t* shortName;
    const wchar_t* longName;
    HKEY root;
};

// HKEY_USERS is not listed because both lookups handle it outside the table.
const RootName kRootNames[] = {
    {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKCC", L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

bool HasSubkeysOrValues(HKEY parent, const std::wstring& name) {
    ScopedRegKey key;
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, key.Receive()) !=
        ERROR_SUCCESS)
        return true;  // unknown: keep it
    DWORD subkeys = 0, values = 0;
    // A default value that is set counts too, so a key holding nothing else is still kept.
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return true;
    return subkeys != 0 || values != 0;
}

}  // namespace

HKEY GetRegistryRoot(const wchar_t* registryPath) {
    if (!registryPath)
        return nullptr;
    const wchar_t* slash = wcschr(registryPath, L'\\');
    if (!slash)
        return nullptr;
    // A path that starts with a backslash gives an empty prefix, which matches no entry and so
    // ends at HKEY_USERS.
    std::wstring prefix(registryPath, slash);
    for (const RootName& name : kRootNames) {
        if (_wcsicmp(prefix.c_str(), name.shortName) == 0 || _wcsicmp(prefix.c_str(), name.longName) == 0)
            return name.root;
    }
    return HKEY_USERS;
}

const wchar_t* GetRegistryRootName(HKEY root) {
    if (root == HKEY_USERS)
        return L"HKEY_USERS";
    for (const RootName& name : kRootNames) {
        if (name.root == root)
            return name.longName;
    }
    return L"";
}

RcString ReadRegistryPathValue(const wchar_t* registryPath, bool use64BitView) {
    HKEY root = GetRegistryRoot(registryPath);
    if (!root)
        return RcString();
    std::wstring path(registryPath);
    // A non-null root proves that the path has a backslash, so neither search can give npos.
    size_t first = path.find(L'\\');
    size_t last = path.rfind(L'\\');
    // In "HKLM\Software\Vendor\Version" first is 4 and last is 20, so the key is the 15 characters
    // from index 5, "Software\Vendor". With a single backslash the count would wrap around and the
    // value name would be taken as the key.
    std::wstring keyPath = first == last ? std::wstring() : path.substr(first + 1, last - first - 1);
    std::wstring valueName = path.substr(last + 1);

    ScopedRegKey key;
    REGSAM access = KEY_QUERY_VALUE | (use64BitView ? KEY_WOW64_64KEY : 0);
    if (RegOpenKeyExW(root, keyPath.c_str(), 0, access, key.Receive()) != ERROR_SUCCESS)
        return RcString();
    RcString text;
    if (!ReadRegistryValueAsText(key.Get(), valueName.c_str(), text))
        return RcString();
    return text;
}

bool ReadRegistryValueAsText(HKEY key, const wchar_t* valueName, RcString& result) {
    // The buffer always keeps one terminator's room past the size handed to
    // the system, so data that fills the given size exactly is still
    // terminated and never read past its end.
    DWORD capacity = 200;
    std::vector<wchar_t> buffer;
    DWORD type = 0;
    DWORD size = 0;
    LONG rc;
    for (;;) {
        // capacity counts bytes, the buffer characters: 200 gives 102 characters, or 204 bytes.
        buffer.assign(capacity / sizeof(wchar_t) + 2, L'\0');
        size = capacity;
        rc = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (rc != ERROR_MORE_DATA)
            break;
        // size now holds the bytes needed. The loop repeats because the value can grow again
        // before the next call.
        capacity = size + 2;
    }
    if (rc != ERROR_SUCCESS)
        return false;

    if (IsStringType(type)) {
        size_t length = size / sizeof(wchar_t);
        // Stored strings may lack a terminator or have several, so the length comes from the byte
        // count; wcslen would also stop after the first multi-string item.
        while (length > 0 && buffer[length - 1] == L'\0')
            --length;
        result = RcString(std::wstring(buffer.data(), length));
        return true;
    }
    if (type == REG_DWORD) {
        DWORD value = 0;
        memcpy(&value, buffer.data(), sizeof(value));
        result = RcString(WFormat(L"%u", value));
        return true;
    }
    return false;
}

int DeleteRegistryKeyAndParents(const wchar_t* keyPath) {
    if (!keyPath)
        return 0;
    std::wstring path(keyPath);
    // A trailing backslash would leave an empty leaf, and deleting an empty
    // subkey name deletes the opened parent itself.
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();

    int count = 0;
    // "Software\Vendor\App" loses App, then Vendor if that is now empty, and stops at "Software",
    // returning 2.
    for (;;) {
        size_t slash = path.rfind(L'\\');
        if (slash == std::wstring::npos || slash == 0)
            break;
        std::wstring parentPath = path.substr(0, slash);
        std::wstring leaf = path.substr(slash + 1);
        if (leaf.empty())
            break;
        ScopedRegKey parent;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, parentPath.c_str(), 0, KEY_READ | KEY_WRITE, parent.Receive()) !=
            ERROR_SUCCESS)
            break;
        // The leaf goes with its values; a parent only when nothing else lives in it.
        if (count > 0 && HasSubkeysOrValues(parent.Get(), leaf))
            break;
        // RegDeleteKeyW refuses a key with subkeys, so one added since the check still ends the
        // climb.
        if (RegDeleteKeyW(parent.Get(), leaf.c_str()) != ERROR_SUCCESS)
            break;
        ++count;
        path = parentPath;
    }
    return count;
}
