// The download benchmark of tests/bench/run-download-bench.sh: disabled, so
// that only that script runs it. The file comes from the loopback HTTP test
// server, once by a plain synchronous WinINet loop and once by Downloader.
#include "stubs/setup/prerequisites/Downloader.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/net/NetFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <memory>

namespace {

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The reference: a plain synchronous WinINet loop into a file.
bool FetchSynchronously(const std::wstring& url, const std::wstring& target) {
    HINTERNET internet = InternetOpenW(L"tw-bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet) return false;
    bool ok = false;
    HINTERNET request = InternetOpenUrlW(internet, url.c_str(), nullptr, 0,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (request && file != INVALID_HANDLE_VALUE) {
        std::unique_ptr<char[]> buffer(new char[51200]);
        DWORD read = 0;
        ok = true;
        while (InternetReadFile(request, buffer.get(), 51200, &read) && read) {
            DWORD written = 0;
            if (!WriteFile(file, buffer.get(), read, &written, nullptr)) ok = false;
        }
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (request) InternetCloseHandle(request);
    InternetCloseHandle(internet);
    return ok;
}

}  // namespace

TEST(DownloaderBench, DISABLED_AgainstASynchronousLoop) {
    TW_REQUIRE_NET_SERVERS();
    const char* sizeText = std::getenv("TW_BENCH_BYTES");
    const unsigned long long size = sizeText ? std::strtoull(sizeText, nullptr, 10) : 209715200ull;
    const std::wstring url = netfixtures::HttpUrl(L"/bench.bin?size=" + std::to_wstring(size));
    ScratchFolder scratch;

    // Alternating rounds; each side keeps its best, so that a busy moment of
    // the machine does not decide.
    double syncSeconds = 1e9;
    double asyncSeconds = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(FetchSynchronously(url, scratch.File(L"sync.bin")));
        syncSeconds = std::min(syncSeconds, Seconds(std::chrono::steady_clock::now() - start));
        DeleteFileW(scratch.File(L"sync.bin").c_str());

        Downloader downloader(nullptr, nullptr);
        start = std::chrono::steady_clock::now();
        ASSERT_EQ(0, downloader.DownloadUrl(url.c_str(), scratch.File(L"async.bin").c_str()));
        asyncSeconds = std::min(asyncSeconds, Seconds(std::chrono::steady_clock::now() - start));
        DeleteFileW(scratch.File(L"async.bin").c_str());
    }

    const double mb = static_cast<double>(size) / 1048576.0;
    std::printf("bytes: %llu\nsynchronous loop: %.2f s (%.1f MB/s)\nDownloader: %.2f s (%.1f MB/s)\n"
                "ratio (Downloader / synchronous): %.2f\n",
                size, syncSeconds, mb / syncSeconds, asyncSeconds, mb / asyncSeconds, syncSeconds / asyncSeconds);
}
