#include "platform/core/VersionNumber.h"
#include "platform/core/Printf.h"

namespace {
bool IsDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }
}  // namespace

bool VersionNumber::Parse(const wchar_t* text) {
    for (DWORD& part : parts)
        part = 0;
    count = 0;
    if (!text)
        return false;
    const wchar_t* p = text;
    while (*p && !IsDigit(*p))
        ++p;
    if (!*p)
        return false;

    while (*p && count < 4) {
        DWORD value = 0;
        for (; IsDigit(*p); ++p) {
            DWORD digit = static_cast<DWORD>(*p - L'0');
            // The limit is checked before the multiplication, so no part ever
            // wraps past 2147483647.
            if (value > 214748364 || (value == 214748364 && digit > 7)) {
                for (DWORD& part : parts)
                    part = 0;
                count = 0;
                return false;
            }
            value = value * 10 + digit;
        }
        parts[count++] = value;
        while (*p && !IsDigit(*p))
            ++p;
    }
    if (*p)
        count = 5;  // a fifth number follows; it is not read
    return true;
}

// Only trailing 0 and 0xFFFF parts are dropped: 5, 0, 0xFFFF, 3 prints as "5.0.65535.3", but 5, 0,
// 0xFFFF, 0 prints as "5.0".
std::wstring VersionNumber::ToString() const {
    int last = -1;
    for (int i = 3; i >= 0; --i) {
        if (parts[i] != 0 && parts[i] != 0xFFFF) {
            last = i;
            break;
        }
    }
    if (last < 0)
        return L"0.0.0.0";
    if (last < 1)
        last = 1;
    std::wstring text = WFormat(L"%u", parts[0]);
    for (int i = 1; i <= last; ++i)
        text += WFormat(L".%u", parts[i]);
    return text;
}

int VersionNumber::Compare(const VersionNumber& other) const {
    for (int i = 0; i < 4; ++i) {
        if (parts[i] != other.parts[i])
            return parts[i] < other.parts[i] ? -1 : 1;
    }
    return 0;
}
