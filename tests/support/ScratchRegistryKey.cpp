/*
 * Gives a test its own registry key and can point a predefined root at another key for a while.
 * The writing helpers work relative to the open handle, while cleanup goes by path from
 * HKEY_CURRENT_USER. An override of that root must therefore end before the scratch key is
 * destroyed, which declaring it later ensures.
 */
#include "tests/support/ScratchRegistryKey.h"
#include <gtest/gtest.h>
#include <atomic>

namespace {
std::atomic<unsigned> g_counter{0};
}  // namespace

ScratchRegistryKey::ScratchRegistryKey() {
    path_ = L"Software\\TwTest\\" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount()) +
            L"_" + std::to_wstring(g_counter++);
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr);
    // Non-fatal, as a constructor cannot use a fatal assertion; on failure the key stays null.
    EXPECT_EQ(ERROR_SUCCESS, rc) << "scratch key";
}

ScratchRegistryKey::~ScratchRegistryKey() {
    if (key_)
        RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
}

void ScratchRegistryKey::SetString(const std::wstring& subkey, const wchar_t* name, const std::wstring& text,
                                   DWORD type) const {
    // The size is in bytes and includes the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
    SetRaw(subkey, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void ScratchRegistryKey::SetRaw(const std::wstring& subkey, const wchar_t* name, DWORD type, const void* data,
                                DWORD size) const {
    // Creates the subkey if it is missing; a null subkey writes to the scratch key itself.
    LONG rc = RegSetKeyValueW(key_, subkey.empty() ? nullptr : subkey.c_str(), name, type, data, size);
    ASSERT_EQ(ERROR_SUCCESS, rc) << "writing a scratch value";
}

void ScratchRegistryKey::SetDword(const std::wstring& subkey, const wchar_t* name, DWORD value) const {
    SetRaw(subkey, name, REG_DWORD, &value, sizeof(value));
}

void ScratchRegistryKey::CreateSubkey(const std::wstring& subkey) const {
    HKEY created = nullptr;
    LONG rc = RegCreateKeyExW(key_, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr);
    ASSERT_EQ(ERROR_SUCCESS, rc) << "creating a scratch subkey";
    RegCloseKey(created);
}

bool ScratchRegistryKey::Exists(const std::wstring& subkey) const {
    HKEY opened = nullptr;
    // Any failure to open counts as absent, not just a missing key.
    if (RegOpenKeyExW(key_, subkey.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

PredefinedKeyOverride::PredefinedKeyOverride(HKEY predefined, HKEY target) : predefined_(predefined) {
    EXPECT_EQ(ERROR_SUCCESS, RegOverridePredefKey(predefined, target)) << "overriding a predefined key";
}

// A null target restores the normal mapping, not an earlier override.
PredefinedKeyOverride::~PredefinedKeyOverride() { RegOverridePredefKey(predefined_, nullptr); }
