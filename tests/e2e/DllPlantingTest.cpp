// A DLL planted beside setup.exe (as in a Downloads folder) must never be the
// one that loads. Wine prefers its built-in DLLs, so the test asks Wine to
// prefer native copies for these programs; a control program that loads by
// bare name shows that a decoy would then be picked up.
#include "platform/core/Holders.h"
#include "tests/support/DialogCloser.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cwctype>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

const wchar_t* const kPlanted[] = {
    L"version.dll", L"msi.dll",     L"uxtheme.dll", L"dwmapi.dll",  L"gdiplus.dll", L"comctl32.dll",
    L"dbghelp.dll", L"riched20.dll", L"wininet.dll", L"mpr.dll",     L"msimg32.dll", L"urlmon.dll",
    L"psapi.dll",   L"userenv.dll", L"bcrypt.dll",  L"crypt32.dll", L"wintrust.dll", L"propsys.dll",
};

// Asks Wine to prefer native copies of the planted DLLs for one program.
class NativeDllPreference {
public:
    explicit NativeDllPreference(const std::wstring& program) {
        keyPath_ = L"Software\\Wine\\AppDefaults\\" + program + L"\\DllOverrides";
        if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            key_.Receive(), nullptr) != ERROR_SUCCESS)
            return;
        for (const wchar_t* dll : kPlanted) {
            std::wstring name(dll);
            name.resize(name.size() - 4);
            const wchar_t value[] = L"native,builtin";
            RegSetValueExW(key_.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
        }
    }
    ~NativeDllPreference() {
        key_.Close();
        RegDeleteKeyW(HKEY_CURRENT_USER, keyPath_.c_str());
    }

private:
    std::wstring keyPath_;
    ScopedRegKey key_;
};

// The DLL names in the import table of a PE file (lower case); empty when the
// file cannot be read.
std::set<std::wstring> ImportedDlls(const std::wstring& path) {
    std::set<std::wstring> names;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    ScopedHandle file(h);
    DWORD size = GetFileSize(h, nullptr);
    std::vector<unsigned char> d(size);
    DWORD got = 0;
    if (!ReadFile(h, d.data(), size, &got, nullptr) || got != size || size < 0x40)
        return names;
    auto u16 = [&](size_t o) -> DWORD { return o + 2 <= d.size() ? d[o] | d[o + 1] << 8 : 0; };
    auto u32 = [&](size_t o) -> DWORD { return o + 4 <= d.size() ? u16(o) | u16(o + 2) << 16 : 0; };
    size_t pe = u32(0x3C);
    if (u32(pe) != 0x4550)
        return names;
    size_t sections = u16(pe + 6), optSize = u16(pe + 20), opt = pe + 24;
    bool pe32plus = u16(opt) == 0x20B;
    DWORD importRva = u32(opt + (pe32plus ? 120 : 104));
    size_t sec = opt + optSize;
    auto toOffset = [&](DWORD rva) -> size_t {
        for (size_t i = 0; i < sections; ++i) {
            size_t s = sec + i * 40;
            DWORD va = u32(s + 12), vsize = u32(s + 8), raw = u32(s + 20);
            if (rva >= va && rva < va + vsize)
                return rva - va + raw;
        }
        return 0;
    };
    for (size_t desc = toOffset(importRva); desc && u32(desc + 12); desc += 20) {
        size_t nameOffset = toOffset(u32(desc + 12));
        std::wstring name;
        for (size_t i = nameOffset; nameOffset && i < d.size() && d[i]; ++i)
            name += static_cast<wchar_t>(towlower(d[i]));
        names.insert(name);
    }
    return names;
}

// The DLLs that the system loader binds before any of our code runs: the
// static imports of setup.exe's own imports, followed through the system
// folder. Wine's user32 imports version.dll (Windows' does not), so under Wine
// a planted version.dll beside any user32 program loads at start-up.
std::set<std::wstring> LoadedBeforeEntry(const std::wstring& exe) {
    wchar_t sys[MAX_PATH];
    GetSystemDirectoryW(sys, MAX_PATH);
    std::set<std::wstring> seen, pending = ImportedDlls(exe);
    while (!pending.empty()) {
        std::wstring dll = *pending.begin();
        pending.erase(pending.begin());
        if (!seen.insert(dll).second)
            continue;
        for (const std::wstring& next : ImportedDlls(std::wstring(sys) + L"\\" + dll))
            if (!seen.count(next))
                pending.insert(next);
    }
    return seen;
}

std::vector<std::wstring> LoadedMarkers(const ScratchFolder& folder) {
    std::vector<std::wstring> found;
    for (const wchar_t* dll : kPlanted)
        if (PathExists(folder.File(std::wstring(dll) + L".loaded")))
            found.push_back(dll);
    return found;
}

}  // namespace

TEST(DllPlanting, DecoysBesideSetupAreNeverLoaded) {
    ScratchFolder folder;
    ASSERT_TRUE(CopyFileW(BuildFile(L"setup.exe").c_str(), folder.File(L"setup.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(BuildFile(L"tools\\loadbyname.exe").c_str(), folder.File(L"loadbyname.exe").c_str(), FALSE));
    for (const wchar_t* dll : kPlanted)
        ASSERT_TRUE(CopyFileW(BuildFile(L"tools\\decoy.dll").c_str(), folder.File(dll).c_str(), FALSE));

    NativeDllPreference controlPreference(L"loadbyname.exe");
    NativeDllPreference setupPreference(L"setup.exe");

    // Control: an unhardened program loading by bare name gets the decoy.
    ProcessResult control = RunProcess(folder.File(L"loadbyname.exe"), L"version.dll", 60000, folder.Path());
    ASSERT_TRUE(control.started);
    ASSERT_TRUE(PathExists(folder.File(L"version.dll.loaded"))) << "the decoy cannot be loaded here; the test shows nothing";
    DeleteFileW(folder.File(L"version.dll.loaded").c_str());

    // Known Wine difference: what the system DLLs themselves import is bound
    // before the entry can harden anything; only those may be planted.
    std::set<std::wstring> beforeEntry = LoadedBeforeEntry(folder.File(L"setup.exe"));
    ASSERT_FALSE(beforeEntry.empty()) << "import tables could not be read";
    std::wstring exempt;
    for (const wchar_t* dll : kPlanted)
        if (beforeEntry.count(dll)) {
            exempt += std::wstring(dll) + L" ";
            DeleteFileW(folder.File(dll).c_str());
        }
    if (!exempt.empty())
        std::wcout << L"bound by the system loader before the entry (left out): " << exempt << std::endl;

    // The copy has no payload: the setup run reports that in a box and ends with 1.
    DialogCloser box(L"Failed to read from file");
    ProcessResult setup = RunProcess(folder.File(L"setup.exe"), L"", 60000, folder.Path());
    ASSERT_TRUE(setup.started);
    EXPECT_FALSE(setup.timedOut);
    EXPECT_EQ(1u, setup.exitCode);
    std::vector<std::wstring> loaded = LoadedMarkers(folder);
    std::wstring names;
    for (const auto& n : loaded)
        names += n + L" ";
    EXPECT_TRUE(loaded.empty()) << "decoys loaded: " << std::string(names.begin(), names.end());
}
