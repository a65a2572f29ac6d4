/*
 * Locates a tool by building <runtime>\bin\<name> paths and testing them on disk. FindJreTool
 * tries the caller's local folders first, then asks EnumerateJavaHomes for the registered
 * runtimes, once in the default registry view and once in the 64-bit one. The enumeration returns
 * homes sorted by version, so the first hit is the newest.
 */
#include "stubs/setup/prerequisites/JavaRuntimeSearch.h"

#include "platform/core/Holders.h"
#include "platform/core/RegistryKey.h"

#include <windows.h>

namespace {

const wchar_t kRuntimesKey[] = L"Software\\JavaSoft\\Java Runtime Environment\\";

// "C:\jre" and "C:\jre\" both give "C:\jre\bin\" plus the name.
std::wstring ToolPathIn(const std::wstring& folder, const std::wstring& name) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path + L"bin\\" + name;
}

// "Exists" is a directory search finding an entry, as the runtime's own
// launchers look for it.
bool Found(const std::wstring& path) {
    WIN32_FIND_DATAW data = {};
    ScopedFindHandle find(FindFirstFileW(path.c_str(), &data));
    return find.IsValid();
}

}  // namespace

void EnumerateJavaHomes(const VersionNumber& minimum, bool view64, std::vector<std::wstring>& homes) {
    // Zero leaves the choice to Windows, which gives a process the view of its own bitness.
    const REGSAM view = view64 ? KEY_WOW64_64KEY : 0;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRuntimesKey, 0, KEY_READ | view, &opened) != ERROR_SUCCESS)
        return;
    ScopedRegKey root(opened);
    std::vector<VersionNumber> versions;  // parallel to the entries added here
    // Entries the caller already had stay in front; sorting covers only what is added from here
    // on.
    const size_t firstAdded = homes.size();
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Reset on every turn, because RegEnumKeyExW overwrites it with the length of the name it
        // returned.
        DWORD length = ARRAYSIZE(name);
        if (RegEnumKeyExW(root.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        VersionNumber version;
        version.Parse(name);
        if (version < minimum)
            continue;
        // Opened in the same view as the parent; otherwise a 64-bit entry would be looked up among
        // the wrong keys.
        RegistryKey runtime(std::wstring(kRuntimesKey) + name, HKEY_LOCAL_MACHINE, false, view);
        if (!runtime.IsOpen())
            continue;
        const std::wstring home = runtime.ReadString(L"JavaHome");
        if (home.empty())
            continue;
        size_t at = 0;
        // Finds the first older entry. With 1.8 and 1.6 listed, 1.7 stops at index 1 and goes
        // between them; an equal version is stepped over, so it lands behind the earlier one.
        while (at < versions.size() && !(versions[at] < version))
            ++at;
        // Both lists get the entry at the same relative place, or later comparisons would use the
        // wrong versions.
        versions.insert(versions.begin() + static_cast<std::ptrdiff_t>(at), version);
        homes.insert(homes.begin() + static_cast<std::ptrdiff_t>(firstAdded + at), home);
    }
}

std::wstring FindJreTool(const std::wstring& name, const std::wstring& minimum, const std::wstring& firstLocal,
                         const std::wstring& secondLocal) {
    for (const std::wstring* local : {&firstLocal, &secondLocal}) {
        // The minimum version is not applied to local runtimes, only to registered ones.
        if (!local->empty() && Found(ToolPathIn(*local, name)))
            return ToolPathIn(*local, name);
    }
    VersionNumber least;
    least.Parse(minimum.c_str());
    std::vector<std::wstring> homes;
    EnumerateJavaHomes(least, false, homes);
    for (const std::wstring& home : homes) {
        if (Found(ToolPathIn(home, name)))
            return ToolPathIn(home, name);
    }
    // Emptied so that the front entry comes from the 64-bit view and not from the homes already
    // tried.
    homes.clear();
    EnumerateJavaHomes(least, true, homes);
    if (!homes.empty())
        return ToolPathIn(homes.front(), name);
    return {};
}
