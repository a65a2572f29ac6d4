#pragma once
// A URL split into its parts. http, https and ftp URLs go through
// InternetCrackUrlW; "file:" URLs are split from the text (Wine's split of
// them is unusable): "file:///C:/a/b.exe" gives the path "C:\a\b.exe",
// "file://server/share/b.exe" and "file:////server/share/b.exe" the path
// "\\server\share\b.exe" with host "server".
#include <windows.h>
#include <wininet.h>

#include "platform/core/RcString.h"

struct UrlParts {
    DWORD Error = 0;  // 0 when the split worked
    INTERNET_SCHEME Scheme = INTERNET_SCHEME_UNKNOWN;
    INTERNET_PORT Port = 0;
    RcString HostName;
    RcString UrlPath;    // for file: the local or network path
    RcString ExtraInfo;  // query (and fragment), with its leading "?"
    RcString UserName;   // percent-decoded
    RcString Password;   // percent-decoded
};

// Splits url; Error holds the system error when it cannot be split.
UrlParts SplitUrl(const RcString& url);

// Every "%" followed by two hexadecimal digits becomes the character with
// that code (one byte, no UTF-8 decoding); any other "%" stays.
RcString PercentDecode(const RcString& text);
