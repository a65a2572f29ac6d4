/*
 * Finds where the host part starts from the form of the text, cuts it at the next slash, "?" or
 * "#", then strips the user name and port.
 */
#include "stubs/setup/prerequisites/UrlHostName.h"

#include <cwchar>

namespace {

bool IsSeparator(wchar_t ch) {
    return ch == L'/' || ch == L'\\';
}

}  // namespace

RcString GetUrlHostName(const RcString& url) {
    const std::wstring& text = url.Std();
    size_t start = std::wstring::npos;
    const size_t scheme = text.find(L"://");
    if (_wcsnicmp(text.c_str(), L"file:", 5) == 0) {
        // "file://server/share" and "file:////server/share" name a server;
        // "file:///C:/x" and "file:C:\x" a local path.
        size_t slashes = 5;
        while (slashes < text.size() && IsSeparator(text[slashes])) ++slashes;
        if (slashes - 5 == 2 || slashes - 5 >= 4) start = slashes;
    } else if (scheme != std::wstring::npos && text.find_first_of(L"/\\") > scheme) {
        // Reached only when no slash stands before "://", so a "://" deeper in a path is not taken
        // for a scheme.
        start = scheme + 3;
    } else if (text.size() > 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
        start = 2;
    }
    if (start == std::wstring::npos || start >= text.size()) return RcString();
    size_t end = text.find_first_of(L"/\\?#", start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring authority = text.substr(start, end - start);
    // The last "@" counts, so one inside a password does not end up in the host.
    const size_t at = authority.rfind(L'@');
    if (at != std::wstring::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority[0] == L'[') {
        // Colons inside brackets belong to the address: "[::1]:8080" becomes "[::1]".
        const size_t close = authority.find(L']');
        if (close != std::wstring::npos) authority.erase(close + 1);
    } else {
        const size_t colon = authority.find(L':');
        if (colon != std::wstring::npos) authority.erase(colon);
    }
    return RcString(authority);
}
