#include "stubs/setup/prerequisites/UrlParts.h"

#include <gtest/gtest.h>

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
    const struct {
        const wchar_t* text;
        const wchar_t* decoded;
    } rows[] = {
        {L"p%40ss", L"p@ss"},
        {L"%4a%4A", L"JJ"},
        {L"100%", L"100%"},
        {L"%4", L"%4"},
        {L"%zz%41", L"%zzA"},
        {L"%%41", L"%A"},
        {L"%C3%A4", L"\u00c3\u00a4"},  // bytes, no UTF-8
    };
    for (const auto& row : rows) EXPECT_EQ(row.decoded, PercentDecode(row.text).Std()) << row.text;
}

TEST(SplitUrl, SplitsNetworkAndFileUrls) {
    const struct {
        const wchar_t* url;
        INTERNET_SCHEME scheme;
        const wchar_t* host;
        INTERNET_PORT port;
        const wchar_t* path;
        const wchar_t* extra;
        const wchar_t* user;
        const wchar_t* password;
    } rows[] = {
        {L"http://h.example:8080/a/b.exe?x=1", INTERNET_SCHEME_HTTP, L"h.example", 8080, L"/a/b.exe", L"?x=1", L"", L""},
        {L"https://h.example/b.exe", INTERNET_SCHEME_HTTPS, L"h.example", 443, L"/b.exe", L"", L"", L""},
        {L"ftp://me%40home:p%40ss@h.example/f.bin", INTERNET_SCHEME_FTP, L"h.example", 21, L"/f.bin", L"",
         L"me@home", L"p@ss"},
        {L"file:///C:/Setup/a%20b.exe", INTERNET_SCHEME_FILE, L"", 0, L"C:\\Setup\\a b.exe", L"", L"", L""},
        {L"FILE:///D:/x.exe", INTERNET_SCHEME_FILE, L"", 0, L"D:\\x.exe", L"", L"", L""},
        {L"file://localhost/C:/x.exe", INTERNET_SCHEME_FILE, L"", 0, L"C:\\x.exe", L"", L"", L""},
        {L"file://server/share/x.exe", INTERNET_SCHEME_FILE, L"server", 0, L"\\\\server\\share\\x.exe", L"", L"", L""},
        {L"file:////server/share/x.exe", INTERNET_SCHEME_FILE, L"server", 0, L"\\\\server\\share\\x.exe", L"", L"",
         L""},
        {L"file://me:p%40ss@server/share/x.exe", INTERNET_SCHEME_FILE, L"server", 0, L"\\\\server\\share\\x.exe",
         L"", L"me", L"p@ss"},
        {L"file:\\\\server\\share\\x.exe", INTERNET_SCHEME_FILE, L"server", 0, L"\\\\server\\share\\x.exe", L"", L"",
         L""},
        // A long-path prefix names no server.
        {L"file:////?/C:/x.exe", INTERNET_SCHEME_FILE, L"", 0, L"\\\\?\\C:\\x.exe", L"", L"", L""},
    };
    for (const auto& row : rows) {
        UrlParts parts = SplitUrl(row.url);
        EXPECT_EQ(0u, parts.Error) << row.url;
        EXPECT_EQ(row.scheme, parts.Scheme) << row.url;
        EXPECT_EQ(row.host, parts.HostName.Std()) << row.url;
        if (row.port) EXPECT_EQ(row.port, parts.Port) << row.url;
        EXPECT_EQ(row.path, parts.UrlPath.Std()) << row.url;
        EXPECT_EQ(row.extra, parts.ExtraInfo.Std()) << row.url;
        EXPECT_EQ(row.user, parts.UserName.Std()) << row.url;
        EXPECT_EQ(row.password, parts.Password.Std()) << row.url;
    }
}

TEST(SplitUrl, TextsThatAreNoUrlFail) {
    for (const wchar_t* url : {L"", L"no url", L"file:"}) EXPECT_NE(0u, SplitUrl(url).Error) << url;
}
