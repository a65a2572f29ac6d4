#include "stubs/setup/prerequisites/RegistryString.h"
#include <vector>

int QueryRegistryString(HKEY key, const wchar_t* valueName, RcString& text) {
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Room for a terminator the stored data may lack, and for an odd byte
    // count (the second query would fail with ERROR_MORE_DATA).
    std::vector<wchar_t> buf((size + 1) / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>((buf.size() - 1) * sizeof(wchar_t));
    rc = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got);
    if (rc != ERROR_SUCCESS)
        return rc;
    buf[got / sizeof(wchar_t) < buf.size() ? got / sizeof(wchar_t) : buf.size() - 1] = L'\0';
    text = RcString(buf.data());
    return 0;
}
