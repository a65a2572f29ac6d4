#include "stubs/setup/prerequisites/Downloader.h"

#include "tests/stubs/setup/prerequisites/DownloaderTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/net/NetFixtures.h"

#include <gtest/gtest.h>

using netfixtures::HoldsPattern;

namespace {

// Accepts a certificate error the way the system's dialog does: it changes
// the request's security flags and answers 0.
class AcceptingProgress : public RecordingProgress {
public:
    int OnError(const wchar_t* subject, int code, void* context) override {
        RecordingProgress::OnError(subject, code, context);
        if (code != ERROR_INTERNET_SEC_CERT_CN_INVALID || !context) return code;
        DWORD flags = 0;
        DWORD size = sizeof(flags);
        InternetQueryOptionW(context, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size);
        flags |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
        InternetSetOptionW(context, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof(flags));
        return 0;
    }
};

// The server's certificate names "localhost" and is in the prefix's Root store.
class DownloaderHttps : public ::testing::Test {
protected:
    void SetUp() override {
        if (!netfixtures::Port("HTTPS")) GTEST_SKIP() << "no HTTPS server: run scripts/test.sh";
        target_ = scratch_.File(L"s.bin");
    }
    static std::wstring Https(const wchar_t* host, const std::wstring& query) {
        return netfixtures::Url(L"https", "HTTPS", L"/s.bin?" + query, host);
    }
    ScratchFolder scratch_;
    std::wstring target_;
};

TEST_F(DownloaderHttps, TrustedCertificateDownloads) {
    Downloader downloader(nullptr, nullptr);
    ASSERT_EQ(0, downloader.DownloadUrl(Https(L"localhost", L"size=20000").c_str(), target_.c_str()));
    EXPECT_TRUE(HoldsPattern(target_, 20000));
}

TEST_F(DownloaderHttps, CertificateErrorsGoToTheProgress) {
    // The certificate does not name 127.0.0.1.
    RecordingProgress refusing;
    Downloader refused(&refusing, nullptr);
    EXPECT_EQ(ERROR_INTERNET_SEC_CERT_CN_INVALID,
              refused.DownloadUrl(Https(L"127.0.0.1", L"size=100").c_str(), target_.c_str()));
    EXPECT_EQ(ERROR_INTERNET_SEC_CERT_CN_INVALID, refusing.errors.front());

    AcceptingProgress accepting;
    Downloader accepted(&accepting, nullptr);
    ASSERT_EQ(0, accepted.DownloadUrl(Https(L"127.0.0.1", L"size=100").c_str(), target_.c_str()));
    EXPECT_TRUE(HoldsPattern(target_, 100));
}

TEST_F(DownloaderHttps, RedirectToHttpIsRefused) {
    // Wine follows the redirect whatever the request's flags; the final
    // address decides.
    const std::wstring http = netfixtures::HttpUrl(L"/plain.bin?size=100");
    RecordingProgress progress;
    Downloader downloader(&progress, nullptr);
    EXPECT_EQ(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR,
              downloader.DownloadUrl(Https(L"localhost", L"redirect=" + http).c_str(), target_.c_str()));
    EXPECT_FALSE(PathExists(target_));
}

}  // namespace
