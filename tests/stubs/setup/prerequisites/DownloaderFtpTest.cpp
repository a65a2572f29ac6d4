#include "stubs/setup/prerequisites/Downloader.h"

#include "tests/stubs/setup/prerequisites/DownloaderTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/net/NetFixtures.h"

#include <gtest/gtest.h>

using netfixtures::HoldsPattern;
using netfixtures::Pattern;

namespace {

// The FTP server serves ftp100k.bin: 100000 bytes of the pattern.
class DownloaderFtp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!netfixtures::Port("FTP")) GTEST_SKIP() << "no FTP server: run scripts/test.sh";
        target_ = scratch_.File(L"ftp.bin");
    }
    // The server's command log since the test began.
    std::string NewLog() { return netfixtures::Log(L"ftp").substr(logStart_); }
    void MarkLog() { logStart_ = netfixtures::Log(L"ftp").size(); }

    ScratchFolder scratch_;
    std::wstring target_;
    size_t logStart_ = 0;
};

TEST_F(DownloaderFtp, FetchesAndResumes) {
    struct Row {
        const wchar_t* user;  // "" anonymous
        size_t partial;
        const char* rest;  // the REST command expected, or null
    } rows[] = {
        {L"", 0, nullptr},
        {L"u:p%40ss@", 40000, "REST 40000"},
        // A refused REST starts again at 0 (the partial file is truncated).
        {L"norest:x@", 40000, "REST 40000"},
    };
    for (const Row& row : rows) {
        MarkLog();
        if (row.partial) netfixtures::WriteFileBytes(target_ + L".part", Pattern(0, row.partial));
        RecordingProgress progress;
        Downloader downloader(&progress, nullptr);
        downloader.SetExpectedSize(100000);
        const std::wstring url = netfixtures::Url(L"ftp", "FTP", L"/ftp100k.bin", (std::wstring(row.user) + L"127.0.0.1").c_str());
        ASSERT_EQ(0, downloader.DownloadUrl(url.c_str(), target_.c_str())) << row.partial << NewLog();
        EXPECT_TRUE(HoldsPattern(target_, 100000));
        EXPECT_EQ(std::vector<int>{100000}, progress.begins);
        const std::string log = NewLog();
        if (row.rest) {
            EXPECT_NE(std::string::npos, log.find(row.rest)) << log;
            // Servers take REST in binary mode only.
            EXPECT_LT(log.find("TYPE I"), log.find(row.rest)) << log;
        } else {
            EXPECT_EQ(std::string::npos, log.find("REST")) << log;
        }
        DeleteFileW(target_.c_str());
    }
}

TEST_F(DownloaderFtp, RefusedLoginAsksForCredentials) {
    ScriptedCredentials credentials;
    credentials.entered = L"u";
    credentials.enteredPassword = L"p@ss";
    RecordingProgress progress;
    progress.credentialsAnswer = ERROR_RETRY;
    Downloader downloader(&progress, &credentials);
    const std::wstring url = netfixtures::Url(L"ftp", "FTP", L"/ftp100k.bin", L"u:wrong@127.0.0.1");
    ASSERT_EQ(0, downloader.DownloadUrl(url.c_str(), target_.c_str()));
    EXPECT_TRUE(HoldsPattern(target_, 100000));
    EXPECT_EQ(std::vector<CredentialsKind>{CredentialsKind::kFtp}, credentials.kinds);
    EXPECT_EQ(std::vector<std::wstring>{L"FTP Server"}, credentials.realms);
}

TEST_F(DownloaderFtp, MissingFileFails) {
    Downloader downloader(nullptr, nullptr);
    const std::wstring url = netfixtures::Url(L"ftp", "FTP", L"/absent.bin");
    EXPECT_NE(0, downloader.DownloadUrl(url.c_str(), target_.c_str()));
    EXPECT_FALSE(PathExists(target_));
}

}  // namespace
