/*
 * Splits a URL along one of two routes: "file:" texts are cut apart by hand into a Windows path,
 * other schemes are cracked by WinINet. Both routes percent-decode the user name and password
 * after the split. Failure is reported through the Error field of the returned parts, which stays
 * 0 on success.
 */
#include "stubs/setup/prerequisites/UrlParts.h"

namespace {

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

bool StartsWithNoCase(const RcString& text, const wchar_t* prefix) {
    int n = static_cast<int>(wcslen(prefix));
    return text.GetLength() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

bool IsDrivePath(const RcString& path) {
    return path.GetLength() >= 2 && iswalpha(path[0]) && (path[1] == L':' || path[1] == L'|');
}

UrlParts SplitFileUrl(const RcString& url) {
    UrlParts parts;
    parts.Scheme = INTERNET_SCHEME_FILE;
    RcString rest = url.Mid(5);  // after "file:"
    rest.Replace(L'/', L'\\');
    RcString authority;
    // The three-slash test has to come before the two-slash one, which would match the same text.
    if (rest.Left(3) == L"\\\\\\") {
        rest = rest.Mid(3);  // file:///C:/x or file:////server/share
        // Of four slashes one is left here, so "\server\share" gets its second backslash back.
        if (rest.Left(1) == L"\\") rest = L"\\" + rest;
    } else if (rest.Left(2) == L"\\\\") {
        rest = rest.Mid(2);  // file://server/share/x or file://localhost/C:/x
        if (!IsDrivePath(rest)) {
            int slash = rest.Find(L'\\');
            authority = slash < 0 ? rest : rest.Left(slash);
            RcString tail = slash < 0 ? RcString() : rest.Mid(slash);
            int at = authority.ReverseFind(L'@');
            if (at >= 0) {
                RcString user = authority.Left(at);
                authority = authority.Mid(at + 1);
                int colon = user.Find(L':');
                // Decoded after the cut, so an encoded "%3A" in the name is not mistaken for the
                // colon before the password.
                parts.UserName = PercentDecode(colon < 0 ? user : user.Left(colon));
                if (colon >= 0) parts.Password = PercentDecode(user.Mid(colon + 1));
            }
            if (authority.CompareNoCase(L"localhost") == 0 && IsDrivePath(tail.Mid(1))) {
                rest = tail.Mid(1);
            } else {
                rest = L"\\\\" + authority + tail;
            }
        }
    }
    // The old form "C|" for a drive is turned into "C:".
    if (IsDrivePath(rest) && rest[1] == L'|') rest.SetAt(1, L':');
    parts.UrlPath = PercentDecode(rest);
    // A "?" in third place marks the "\\?\" path prefix, which names no server.
    if (parts.UrlPath.Left(2) == L"\\\\" && parts.UrlPath.GetLength() > 2 && parts.UrlPath[2] != L'?') {
        RcString server = parts.UrlPath.Mid(2);
        int slash = server.Find(L'\\');
        parts.HostName = slash < 0 ? server : server.Left(slash);
    }
    if (parts.UrlPath.IsEmpty()) parts.Error = ERROR_INTERNET_INVALID_URL;
    return parts;
}

}  // namespace

RcString PercentDecode(const RcString& text) {
    std::wstring out;
    const std::wstring& in = text.Std();
    for (size_t i = 0; i < in.size(); ++i) {
        // The bound demands both digits: "%41" becomes "A", while "%4" at the end of the text is
        // copied as it is.
        if (in[i] == L'%' && i + 2 < in.size() && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0) {
            out += static_cast<wchar_t>(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return RcString(std::move(out));
}

UrlParts SplitUrl(const RcString& url) {
    if (StartsWithNoCase(url, L"file:")) return SplitFileUrl(url);
    UrlParts parts;
    URL_COMPONENTSW c{};
    c.dwStructSize = sizeof(c);
    // Lengths of 1 ask for pointers into url; the parts are copied below.
    c.dwSchemeLength = c.dwHostNameLength = c.dwUserNameLength = c.dwPasswordLength = c.dwUrlPathLength =
        c.dwExtraInfoLength = 1;
    if (url.IsEmpty() || !InternetCrackUrlW(url, static_cast<DWORD>(url.GetLength()), 0, &c)) {
        parts.Error = url.IsEmpty() ? ERROR_INTERNET_INVALID_URL : GetLastError();
        // Callers read 0 as success, so a failed split must carry some error.
        if (parts.Error == 0) parts.Error = ERROR_INTERNET_INVALID_URL;
        return parts;
    }
    // A component without a pointer becomes an empty string; the length is needed because the
    // pointers lead into url and are not terminated at the part's end.
    auto piece = [](const wchar_t* p, DWORD n) { return p ? RcString(p, static_cast<int>(n)) : RcString(); };
    parts.Scheme = c.nScheme;
    parts.Port = c.nPort;
    parts.HostName = piece(c.lpszHostName, c.dwHostNameLength);
    parts.UrlPath = piece(c.lpszUrlPath, c.dwUrlPathLength);
    parts.ExtraInfo = piece(c.lpszExtraInfo, c.dwExtraInfoLength);
    parts.UserName = PercentDecode(piece(c.lpszUserName, c.dwUserNameLength));
    parts.Password = PercentDecode(piece(c.lpszPassword, c.dwPasswordLength));
    return parts;
}
