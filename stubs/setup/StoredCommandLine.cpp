/*
 * Fetches a command line that was parked in a registry value and removes it after reading, so it
 * serves one start. The path is split into root, subkey and value name before the key is opened,
 * and the clean-up cannot change the result.
 */
#include "stubs/setup/StoredCommandLine.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Holders.h"
#include "platform/core/Registry.h"
#include "stubs/setup/prerequisites/RegistryString.h"
#include <vector>

namespace {

bool KeyHasValues(HKEY key) {
    DWORD values = 0;
    // A failed query counts as having values, so the key is kept when in doubt.
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                            nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
           values != 0;
}

// Deletes the key subKey of root through its parent key.
void DeleteKeyThroughParent(HKEY root, const RcString& subKey) {
    int slash = subKey.ReverseFind(L'\\');
    ScopedRegKey parent;
    if (slash < 0) {
        RegDeleteKeyW(root, subKey);
        return;
    }
    if (RegOpenKeyExW(root, subKey.Left(slash), 0, KEY_ALL_ACCESS, parent.Receive()) == ERROR_SUCCESS)
        RegDeleteKeyW(parent.Get(), subKey.Mid(slash + 1));
}

}  // namespace

bool ReadStoredCommandLine(const RcString& commandLine, RcString& storedText) {
    std::vector<RcString> args;
    SplitQuotedArgs(commandLine, args);
    if (args.size() != 2 || args[0] != L"/cmdloc")
        return false;

    const RcString& valuePath = args[1];
    int lastSlash = valuePath.ReverseFind(L'\\');
    if (lastSlash < 0)
        return false;
    // For "root\a\b\cmd" the key path is "root\a\b", the value name "cmd" and the subkey below
    // "a\b".
    RcString keyPath = valuePath.Left(lastSlash);
    RcString valueName = valuePath.Mid(lastSlash + 1);

    HKEY root = GetRegistryRoot(keyPath);
    int firstSlash = keyPath.Find(L'\\');
    if (!root || firstSlash < 0)
        return false;
    RcString subKey = keyPath.Mid(firstSlash + 1);

    ScopedRegKey key;
    // Read access is enough to fetch the text; the value then stays, because deleting it needs
    // write access.
    if (RegOpenKeyExW(root, subKey, 0, KEY_ALL_ACCESS, key.Receive()) != ERROR_SUCCESS &&
        RegOpenKeyExW(root, subKey, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return false;

    RcString text;
    QueryRegistryString(key.Get(), valueName, text);
    storedText = text;

    // Clean-up failures are not errors.
    if (RegDeleteValueW(key.Get(), valueName) == ERROR_SUCCESS && !KeyHasValues(key.Get())) {
        // Closed first, since Windows keeps a deleted key until its last handle is closed.
        key.Close();
        DeleteKeyThroughParent(root, subKey);
    }
    return true;
}
