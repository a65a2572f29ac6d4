/*
 * Overrides three per-user proxy values for the lifetime of one object. The constructor opens the
 * registry key and hands each value to Set, which records what was there before it writes. The
 * destructor walks those records and writes the old value back, or deletes the value if there was
 * none. key_ is null when the key could not be opened, and then nothing is written or restored.
 */
#include "tests/e2e/UpdateRunProxy.h"

#include "tests/support/net/NetFixtures.h"
#include <string>

namespace updaterun {

namespace {

const wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// REG_SZ sizes are in bytes and include the terminating null: the 19 characters of the bypass list
// give (19 + 1) * 2 = 40.
DWORD Bytes(const std::wstring& text) { return static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)); }

}  // namespace

UpdateRunProxy::UpdateRunProxy(unsigned short port) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                        nullptr) != ERROR_SUCCESS) {
        key_ = nullptr;
        return;
    }
    const DWORD one = 1;
    const std::wstring server = L"127.0.0.1:" + std::to_wstring(port ? port : netfixtures::Port("PROXY"));
    const std::wstring bypass = L"127.0.0.1;localhost";
    set_ = Set(L"ProxyEnable", REG_DWORD, &one, sizeof one) &&
           Set(L"ProxyServer", REG_SZ, server.c_str(), Bytes(server)) &&
           Set(L"ProxyOverride", REG_SZ, bypass.c_str(), Bytes(bypass));
}

UpdateRunProxy::~UpdateRunProxy() {
    if (!key_) return;
    for (const Saved& saved : saved_) {
        if (saved.had)
            RegSetValueExW(key_, saved.name, 0, saved.type, saved.data.data(), static_cast<DWORD>(saved.data.size()));
        else
            RegDeleteValueW(key_, saved.name);
    }
    RegCloseKey(key_);
}

// name is kept as a pointer until the destructor runs, so it must outlive the object; the
// constructor passes literals.
bool UpdateRunProxy::Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    Saved saved{name, false, 0, {}};
    DWORD savedSize = 0;
    saved.had = RegQueryValueExW(key_, name, nullptr, &saved.type, nullptr, &savedSize) == ERROR_SUCCESS;
    saved.data.resize(savedSize);
    if (saved.had && savedSize) RegQueryValueExW(key_, name, nullptr, &saved.type, saved.data.data(), &savedSize);
    saved_.push_back(saved);
    return RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

}  // namespace updaterun
