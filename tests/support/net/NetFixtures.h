#pragma once
// The loopback servers of tests/support/net/netfixtures.py as
// scripts/test.sh starts them: their ports (environment TW_NET_HTTP,
// TW_NET_HTTPS, TW_NET_FTP, TW_NET_PROXY), addresses on them, the requests
// they logged per token, and the byte pattern of the files they serve
// (byte i is i % 251). Header-only, so that any test program can use it.
#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace netfixtures {

// The port of server name ("HTTP", "HTTPS", "FTP", "PROXY"), 0 when not started.
inline int Port(const char* name) {
    const char* value = std::getenv((std::string("TW_NET_") + name).c_str());
    return value ? std::atoi(value) : 0;
}

inline std::wstring Url(const wchar_t* scheme, const char* server, const std::wstring& pathAndQuery,
                        const wchar_t* host = L"127.0.0.1") {
    return std::wstring(scheme) + L"://" + host + L":" + std::to_wstring(Port(server)) + pathAndQuery;
}

inline std::wstring HttpUrl(const std::wstring& pathAndQuery) { return Url(L"http", "HTTP", pathAndQuery); }

// A token unique in this process run, for the log of one test.
inline std::wstring NewToken() {
    // Process ids repeat across the prefixes of parallel test programs: the
    // counter's start time tells them apart.
    static const long long started = [] {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return now.QuadPart;
    }();
    static int counter = 0;
    return L"t" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(started) + L"x" +
           std::to_wstring(++counter);
}

// What the HTTP server logged under token: per request its line, then the
// Range, Authorization, Proxy-Authorization, If-Modified-Since and
// Content-Type headers and a POST body, then an empty line.
inline std::string Log(const std::wstring& token) {
    std::string text;
    HINTERNET internet = InternetOpenW(L"tw-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!internet) return text;
    HINTERNET url = InternetOpenUrlW(internet, HttpUrl(L"/_log/" + token).c_str(), nullptr, 0,
                                     INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (url) {
        char buffer[4096];
        DWORD read = 0;
        while (InternetReadFile(url, buffer, sizeof(buffer), &read) && read) text.append(buffer, read);
        InternetCloseHandle(url);
    }
    InternetCloseHandle(internet);
    return text;
}

// The number of requests in a log.
inline size_t RequestCount(const std::string& log) {
    size_t count = 0;
    for (size_t pos = log.find("\n\n"); pos != std::string::npos; pos = log.find("\n\n", pos + 2)) ++count;
    return count;
}

// The served bytes from start to end.
inline std::string Pattern(size_t start, size_t end) {
    std::string bytes;
    bytes.reserve(end - start);
    for (size_t i = start; i < end; ++i) bytes += static_cast<char>(i % 251);
    return bytes;
}

inline std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// True when path holds exactly the first size bytes of the pattern.
inline bool HoldsPattern(const std::wstring& path, size_t size) {
    return ReadFileBytes(path) == Pattern(0, size);
}

}  // namespace netfixtures

// Skips the test when scripts/test.sh did not start the servers (a plain
// run of the test program).
#define TW_REQUIRE_NET_SERVERS()                                                          \
    do {                                                                                  \
        if (!netfixtures::Port("HTTP")) GTEST_SKIP() << "no test servers: run scripts/test.sh"; \
    } while (0)
