/*
 * Splits a member name at either kind of slash, checks each part and joins the good ones with
 * backslashes, so "a//./b/" becomes "a\b". The first bad part refuses the whole name, and relative
 * is assigned only at the end, so a refusal leaves it empty.
 */
#include "stubs/setup/decoder/MemberPath.h"
#include <cwctype>

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsDeviceName(const std::wstring& part) {
    // The device is named by the part before its first dot, trailing spaces
    // ignored: "nul.txt" and "COM1 .log" still open the device on Windows.
    std::wstring base = part.substr(0, part.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (auto& c : base)
        c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices)
        if (base == device)
            return true;
    // "COM1" to "COM9" match, while "COM0" and the five-character "COM10" pass as ordinary names.
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

bool IsAcceptablePart(const std::wstring& part) {
    // This is what refuses ".."; a single "." never gets here because the caller drops it.
    if (part.find_first_not_of(L". ") == std::wstring::npos)
        return false;
    for (wchar_t c : part)
        if (c < 0x20 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*')
            return false;
    return !IsDeviceName(part);
}

}  // namespace

bool ToMemberPath(const std::wstring& name, std::wstring& relative) {
    relative.clear();
    if (name.empty() || IsSeparator(name[0]) || name.find(L':') != std::wstring::npos)
        return false;
    std::wstring result;
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = at;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        std::wstring part = name.substr(at, end - at);
        // For "a/b" the parts start at 0 and 2, then at becomes 4, past the size of 3, and the
        // loop ends.
        at = end + 1;
        if (part.empty() || part == L".")
            continue;
        if (!IsAcceptablePart(part))
            return false;
        if (!result.empty())
            result += L'\\';
        result += part;
    }
    relative = std::move(result);
    return true;
}
