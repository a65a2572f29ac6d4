/*
 * Turns "ROOT\sub\key" paths into open registry keys and reads names or values from them.
 * OpenPathKey treats everything after the root as the key, while OpenValueKey splits off the last
 * part as a value name; both open subkeys through OpenKey, which chooses the view and turns every
 * failure into a null key. The public functions test for that null first, then answer false or
 * append nothing.
 */
#include "stubs/setup/prerequisites/RegistrySearch.h"

#include "platform/core/Holders.h"
#include "platform/core/Registry.h"
#include "platform/core/Wow64RedirectionGuard.h"
#include "stubs/setup/prerequisites/RegistryString.h"

namespace {

ScopedRegKey OpenKey(HKEY root, const RcString& subKey, RegistryView view) {
    REGSAM access = KEY_READ;
    if (view.use64Bit) {
        LoadWow64Functions();
        // With the flag a 32-bit process reads the 64-bit view instead of being redirected. A
        // native 64-bit process gets that view anyway, so the WOW64 check costs it nothing.
        if (view.always64 || IsRunningUnderWow64()) access |= KEY_WOW64_64KEY;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, access, &key) != ERROR_SUCCESS) key = nullptr;
    return ScopedRegKey(key);
}

// The key of a key path; null when the path has no backslash.
ScopedRegKey OpenPathKey(const RcString& path, RegistryView view) {
    HKEY root = GetRegistryRoot(path);
    if (!root) return ScopedRegKey(nullptr);
    // "ROOT\Software\App" opens "Software\App" below the root.
    return OpenKey(root, path.Mid(path.Find(L'\\') + 1), view);
}

// The key of a value path and the value's name. "ROOT\value" names a value
// of the root key itself, which is used without a handle of its own.
struct ValueKey {
    // Owns the handle that key borrows, so the ValueKey must live as long as key is used. For a
    // root key it stays empty and nothing is closed.
    ScopedRegKey owned;
    HKEY key = nullptr;
    RcString name;
};

ValueKey OpenValueKey(const RcString& path, RegistryView view) {
    ValueKey value;
    HKEY root = GetRegistryRoot(path);
    if (!root) return value;
    const int first = path.Find(L'\\');
    const int last = path.ReverseFind(L'\\');
    value.name = path.Mid(last + 1);
    // For "ROOT\A\B\Ver" first is 4 and last is 8, so the key is the 3 characters "A\B" and the
    // name is "Ver". For "ROOT\Ver" both are 4 and the root serves as the key. A trailing
    // backslash leaves an empty name, which means the key's default value.
    if (first == last) {
        value.key = root;
    } else {
        value.owned = OpenKey(root, path.Mid(first + 1, last - first - 1), view);
        value.key = value.owned.Get();
    }
    return value;
}

}  // namespace

bool RegistryKeyExists(const RcString& path, RegistryView view) {
    return OpenPathKey(path, view).Get() != nullptr;
}

void AppendSubkeyNames(const RcString& path, RegistryView view, std::vector<RcString>& names) {
    ScopedRegKey key = OpenPathKey(path, view);
    if (!key.Get()) return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[261] = {};
        // Room for 260 characters and the terminator. The call overwrites length with the name's
        // length, so it is set again for each index.
        DWORD length = 261;
        const LONG rc = RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;  // longer than a key name may be: skipped
        if (rc != ERROR_SUCCESS) break;
        names.push_back(RcString(name, static_cast<int>(length)));
    }
}

void AppendValueNames(const RcString& path, RegistryView view, std::vector<RcString>& names) {
    ScopedRegKey key = OpenPathKey(path, view);
    if (!key.Get()) return;
    DWORD longest = 0;
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // The reported length leaves out the terminator: a longest name of 12 characters needs a
    // buffer of 13.
    std::vector<wchar_t> name(longest + 1);
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        const LONG rc = RegEnumValueW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        // Any error ends the list, the normal end included, and the names read so far stay. A
        // default value that is set appears as an empty name.
        if (rc != ERROR_SUCCESS) break;
        names.push_back(RcString(name.data(), static_cast<int>(length)));
    }
}

bool RegistryValueExists(const RcString& path, RegistryView view) {
    ValueKey value = OpenValueKey(path, view);
    // Without buffers the query only tests that the value is there; its type and size do not
    // matter.
    return value.key && RegQueryValueExW(value.key, value.name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool ReadValueRaw(const RcString& path, RegistryView view, RcString& text) {
    ValueKey value = OpenValueKey(path, view);
    return value.key && QueryRegistryString(value.key, value.name, text) == 0;
}

bool ReadValueTyped(const RcString& path, RegistryView view, RcString& text) {
    ValueKey value = OpenValueKey(path, view);
    return value.key && ReadRegistryValueAsText(value.key, value.name, text);
}
