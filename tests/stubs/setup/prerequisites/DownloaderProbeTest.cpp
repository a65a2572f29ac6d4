#include "stubs/setup/prerequisites/DownloaderSeams.h"
#include "stubs/setup/prerequisites/IsInternetAvailable.h"
#include "stubs/setup/prerequisites/UrlExists.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/net/NetFixtures.h"

#include <gtest/gtest.h>

TEST(UrlExists, AsksOnceWithHead) {
    TW_REQUIRE_NET_SERVERS();
    ScratchFolder scratch;
    WriteTextFile(scratch.File(L"here.txt"), "x");
    std::wstring fileUrl = L"file:///" + scratch.File(L"here.txt");
    const std::wstring token = netfixtures::NewToken();
    const struct {
        std::wstring url;
        bool exists;
    } rows[] = {
        {netfixtures::HttpUrl(L"/a?size=10&tok=" + token), true},
        {netfixtures::HttpUrl(L"/a?status=404&tok=" + token), false},
        {netfixtures::HttpUrl(L"/a?status=500&tok=" + token), false},
        {fileUrl, true},
        {fileUrl + L".absent", false},
        {L"http://127.0.0.1:1/closed", false},
    };
    for (const auto& row : rows) EXPECT_EQ(row.exists, UrlExists(row.url.c_str())) << row.url;
    const std::string log = netfixtures::Log(token);
    EXPECT_EQ(3u, netfixtures::RequestCount(log));
    EXPECT_EQ(std::string::npos, log.find("GET"));
}

TEST(IsInternetAvailable, StopsAtTheFirstSiteThatAnswers) {
    TW_REQUIRE_NET_SERVERS();
    const std::wstring token = netfixtures::NewToken();
    const std::wstring site = netfixtures::HttpUrl(L"/?size=100&tok=" + token);
    const std::wstring closed = L"http://127.0.0.1:1/";
    const struct {
        std::vector<RcString> sites;
        bool available;
    } rows[] = {
        {{closed.c_str(), site.c_str(), site.c_str()}, true},
        {{closed.c_str(), closed.c_str()}, false},
        {{}, false},
    };
    for (const auto& row : rows) {
        DownloaderSeams seams = RealDownloaderSeams();
        seams.probeSites = row.sites;
        ScopedDownloaderSeams scoped(seams);
        EXPECT_EQ(row.available, IsInternetAvailable(nullptr, nullptr));
    }
    // One request: the first answering site ends the probe.
    const std::string log = netfixtures::Log(token);
    EXPECT_EQ(1u, netfixtures::RequestCount(log));
}
