#include "stubs/setup/prerequisites/Downloader.h"
#include "stubs/setup/prerequisites/DownloaderSeams.h"
#include "stubs/setup/prerequisites/FullAccessDescriptor.h"

#include "tests/stubs/setup/prerequisites/DownloaderTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WineCheck.h"
#include "tests/support/net/NetFixtures.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <thread>

using netfixtures::HoldsPattern;
using netfixtures::HttpUrl;
using netfixtures::Log;
using netfixtures::Pattern;
using netfixtures::ReadFileBytes;
using netfixtures::WriteFileBytes;

namespace {

// Counts the requests in a server log and collects their Range headers.
struct LoggedRequests {
    int count = 0;
    std::vector<std::string> ranges;  // "" for a request without Range
};

LoggedRequests ParseLog(const std::string& log) {
    LoggedRequests requests;
    size_t pos = 0;
    while (pos < log.size()) {
        size_t end = log.find("\n\n", pos);
        std::string entry = log.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        ++requests.count;
        size_t range = entry.find("Range: ");
        requests.ranges.push_back(range == std::string::npos ? ""
                                                             : entry.substr(range + 7, entry.find('\n', range) - range - 7));
        if (end == std::string::npos) break;
        pos = end + 2;
    }
    return requests;
}

struct HttpCase {
    const char* name;
    std::wstring query;     // behaviour of the server for this case
    size_t partialBytes;    // a correct partial file of this size exists
    uint64_t expectedSize;  // SetExpectedSize
    int32_t result;
    std::vector<std::string> ranges;  // the Range of every request, in order
    size_t finalSize;                 // the target holds this much of the pattern (0: no target)
    bool partialKept;
};

class DownloaderHttp : public ::testing::TestWithParam<HttpCase> {};

TEST_P(DownloaderHttp, FetchesResumesAndFails) {
    TW_REQUIRE_NET_SERVERS();
    const HttpCase& c = GetParam();
    ScratchFolder scratch;
    const std::wstring target = scratch.File(L"sub\\file.bin");
    const std::wstring partial = target + L".part";
    CreateDirectoryW(scratch.File(L"sub").c_str(), nullptr);
    if (c.partialBytes) WriteFileBytes(partial, Pattern(0, c.partialBytes));
    const std::wstring token = netfixtures::NewToken();

    RecordingProgress progress;
    Downloader downloader(&progress, nullptr);
    if (c.expectedSize) downloader.SetExpectedSize(c.expectedSize);
    EXPECT_EQ(c.result, downloader.DownloadUrl(HttpUrl(L"/file.bin?tok=" + token + c.query), target.c_str()));

    LoggedRequests requests = ParseLog(Log(token));
    EXPECT_EQ(c.ranges, requests.ranges);
    if (c.finalSize) {
        EXPECT_TRUE(HoldsPattern(target, c.finalSize));
        EXPECT_FALSE(PathExists(partial));
        EXPECT_EQ(std::vector<int>{1}, progress.ends);
        EXPECT_EQ(static_cast<long long>(c.finalSize), progress.stepped);
    } else {
        EXPECT_FALSE(PathExists(target));
        EXPECT_EQ(c.partialKept, PathExists(partial));
        EXPECT_EQ(std::vector<int>{c.result}, progress.errors);
    }
}

const HttpCase kHttpCases[] = {
    {"Whole", L"&size=100000", 0, 0, 0, {""}, 100000, false},
    {"ResumesFromThePartialFile", L"&size=100000", 40000, 100000, 0, {"bytes=40000-"}, 100000, false},
    {"ReconnectsAfterADrop", L"&size=100000&drop=50000", 0, 0, 0, {"", "bytes=50000-"}, 100000, false},
    {"RangeIgnoredRestartsFromZero", L"&size=100000&range=ignore", 40000, 0, 0, {"bytes=40000-"}, 100000, false},
    {"RangePastTheEndRestartsOnce", L"&size=100000", 150000, 0, 0, {"bytes=150000-", ""}, 100000, false},
    {"NoLengthReadsToTheEnd", L"&size=70000&nolength=1", 0, 0, 0, {""}, 70000, false},
    // Reads that find nothing waiting must add nothing to the file.
    {"SlowServerGivesTheExactFile", L"&size=30000&throttle=20000", 0, 0, 0, {""}, 30000, false},
    {"AnnouncedSizeIsNotTheExpectedOne", L"&size=100000", 0, 99999, kDownloadSizeMismatch, {""}, 0, false},
    {"Forbidden", L"&status=403", 0, 0, kDownloadForbidden, {""}, 0, false},
    {"NotFound", L"&status=404", 0, 0, kDownloadNotFound, {""}, 0, false},
    {"Gone", L"&status=410", 0, 0, kDownloadNotFound, {""}, 0, false},
    // An error page is no file; the partial file stays for the next try.
    {"ServerErrorKeepsThePartialFile", L"&status=500", 30000, 0, ERROR_HTTP_INVALID_SERVER_RESPONSE,
     {"bytes=30000-"}, 0, true},
    {"RedirectIsNoFile", L"&status=302", 0, 0, ERROR_HTTP_INVALID_SERVER_RESPONSE, {""}, 0, false},
    // A partial file as large as the server's file cannot be its beginning.
    {"StalePartialFileIsDeleted", L"&size=30000&range=ignore", 30000, 0, kDownloadPartialTooLarge,
     {"bytes=30000-"}, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DownloaderHttp, ::testing::ValuesIn(kHttpCases),
                         [](const ::testing::TestParamInfo<HttpCase>& info) { return info.param.name; });

}  // namespace

namespace {

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!netfixtures::Port("HTTP")) GTEST_SKIP() << "no test servers: run scripts/test.sh";
        target_ = scratch_.File(L"out\\file.bin");
        token_ = netfixtures::NewToken();
    }
    std::wstring Url(const std::wstring& query) { return HttpUrl(L"/file.bin?tok=" + token_ + query); }
    LoggedRequests Requests() { return ParseLog(Log(token_)); }

    ScratchFolder scratch_;
    std::wstring target_;
    std::wstring token_;
    RecordingProgress progress_;
};

TEST_F(DownloaderTest, MirrorsAreTriedInOrderOnlyWhenThereAreSeveral) {
    Downloader downloader(&progress_, nullptr);
    EXPECT_EQ(0, downloader.Download({Url(L"&status=404"), Url(L"&size=5000")}, target_.c_str()));
    EXPECT_TRUE(HoldsPattern(target_, 5000));
    EXPECT_EQ(2, Requests().count);

    // A closed port is retried over the list up to the retry count, even
    // with one URL.
    Downloader refused(nullptr, nullptr);
    refused.SetRetryCount(2);
    const std::wstring closed = L"http://127.0.0.1:1/x.bin";
    EXPECT_EQ(ERROR_INTERNET_CANNOT_CONNECT, refused.DownloadUrl(closed.c_str(), target_.c_str()));
}

TEST_F(DownloaderTest, RequestsThatCannotStartFailBeforeTheNetwork) {
    struct Row {
        std::vector<RcString> urls;
        std::wstring target;
        int32_t result;
    } rows[] = {
        {{}, target_, ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {{L"gopher://127.0.0.1/x"}, target_, ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {{Url(L"")}, L"file.bin", kDownloadTargetNotAbsolute},
    };
    for (const Row& row : rows) {
        RecordingProgress progress;
        Downloader downloader(&progress, nullptr);
        EXPECT_EQ(row.result, downloader.Download(row.urls, row.target.c_str()));
        EXPECT_EQ(std::vector<int>{row.result}, progress.errors);
    }
    EXPECT_EQ(0, Requests().count);
}

TEST_F(DownloaderTest, TruncatedBodyWithoutReconnectionFails) {
    // A file: URL in the list allows no reconnection.
    Downloader downloader(&progress_, nullptr);
    const std::wstring local = L"file:///" + scratch_.File(L"absent.bin");
    EXPECT_EQ(kDownloadTruncated, downloader.Download({Url(L"&size=100000&drop=30000"), local}, target_.c_str()));
    EXPECT_EQ(30000u, ReadFileBytes(target_ + L".part").size());
}

TEST_F(DownloaderTest, ServerThatNeverDeliversGivesUpAfterThreeReconnects) {
    Downloader downloader(&progress_, nullptr);
    // Every answer announces its bytes and ends before the first.
    EXPECT_EQ(kDownloadTruncated, downloader.DownloadUrl(Url(L"&size=100000&stall=1"), target_.c_str()));
    EXPECT_EQ(4, Requests().count);
}

TEST_F(DownloaderTest, NotModifiedIsNotReported) {
    Downloader downloader(&progress_, nullptr);
    SYSTEMTIME since{2021, 1, 5, 1, 0, 0, 0, 0};
    downloader.SetIfModifiedSince(since);
    EXPECT_EQ(kDownloadNotModified, downloader.DownloadUrl(Url(L"&lastmod=1"), target_.c_str()));
    EXPECT_TRUE(progress_.errors.empty());
    EXPECT_NE(std::string::npos, Log(token_).find("If-Modified-Since: Fri, 01 Jan 2021 00:00:00 GMT")) << Log(token_);
}

TEST_F(DownloaderTest, LastModifiedIsReadWhenWanted) {
    Downloader downloader(nullptr, nullptr);
    downloader.SetWantLastModified(true);
    ASSERT_EQ(0, downloader.DownloadUrl(Url(L"&lastmod=1&size=10"), target_.c_str()));
    SYSTEMTIME time = downloader.GetLastModified();
    EXPECT_EQ(2020, time.wYear);
    EXPECT_EQ(1, time.wMonth);
    EXPECT_EQ(1, time.wDay);
}

TEST_F(DownloaderTest, CancelEndsQuicklyAndKeepsThePartialFile) {
    Downloader downloader(&progress_, nullptr);
    std::chrono::steady_clock::time_point cancelled;
    std::thread canceller([&] {
        // Wait until some bytes are in, then cancel.
        while (progress_.stepped < 1) Sleep(5);
        cancelled = std::chrono::steady_clock::now();
        downloader.Cancel();
    });
    int32_t result = downloader.DownloadUrl(Url(L"&size=10000000&throttle=200000"), target_.c_str());
    auto returned = std::chrono::steady_clock::now();
    canceller.join();
    EXPECT_EQ(kDownloadCancelled, result);
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(returned - cancelled).count(), 50);
    EXPECT_TRUE(PathExists(target_ + L".part"));
    EXPECT_FALSE(PathExists(target_));
    EXPECT_TRUE(progress_.errors.empty());
}

TEST_F(DownloaderTest, CancelReachesAWaitForASilentServer) {
    Downloader downloader(&progress_, nullptr);
    std::thread canceller([&] {
        Sleep(100);
        downloader.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    // The server sends its headers and then nothing for 1.5 s.
    EXPECT_EQ(kDownloadCancelled, downloader.DownloadUrl(Url(L"&size=1000&hang=1.5"), target_.c_str()));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    canceller.join();
    if (RunningUnderWine()) {
        // Wine difference: closing the request does not abort its pending
        // receive; the downloader returns once the server sends.
        EXPECT_GE(elapsed, 1400);
        EXPECT_LT(elapsed, 3000);
    } else {
        EXPECT_LT(elapsed, 500);
    }
}

TEST_F(DownloaderTest, ServerCredentialsComeFromTheProvider) {
    ScriptedCredentials credentials;
    credentials.entered = L"u";
    credentials.enteredPassword = L"p@ss";
    progress_.credentialsAnswer = ERROR_RETRY;
    Downloader downloader(&progress_, &credentials);
    ASSERT_EQ(0, downloader.DownloadUrl(Url(L"&auth=1&size=2000"), target_.c_str()));
    EXPECT_TRUE(HoldsPattern(target_, 2000));
    EXPECT_EQ(std::vector<CredentialsKind>{CredentialsKind::kServer}, credentials.kinds);
    EXPECT_EQ(std::vector<std::wstring>{L"tw site"}, credentials.realms);
    EXPECT_EQ(std::vector<std::wstring>{L""}, credentials.hosts);
    EXPECT_EQ(std::vector<int>{kErrorCredentialsNeeded}, progress_.errors);
    EXPECT_NE(std::string::npos, Log(token_).find("Authorization: Basic dTpwQHNz"));
}

TEST_F(DownloaderTest, DeclinedCredentialsStopTheRequests) {
    ScriptedCredentials credentials;
    Downloader downloader(&progress_, &credentials);
    // WinINet sends the Basic credentials it holds for a host with every
    // request of the process (and once more after a refusal): a host name
    // no other test authenticates to.
    const std::wstring url = netfixtures::Url(L"http", "HTTP", L"/file.bin?auth=1&tok=" + token_, L"localhost");
    EXPECT_EQ(kDownloadCredentialsMissing, downloader.DownloadUrl(url.c_str(), target_.c_str()));
    EXPECT_EQ(1, Requests().count);
}

TEST_F(DownloaderTest, ProxyCredentialsGoToTheProxy) {
    if (!netfixtures::Port("PROXY")) GTEST_SKIP() << "no proxy";
    ScriptedCredentials credentials;
    credentials.stored = L"u";
    credentials.storedPassword = L"p@ss";
    Downloader downloader(&progress_, &credentials);
    // A name that does not resolve: only the prefix's proxy can answer it.
    const std::wstring url = L"http://proxied.test/file.bin?tok=" + token_ + L"&proxyauth=1&size=3000";
    ASSERT_EQ(0, downloader.DownloadUrl(url.c_str(), target_.c_str()));
    EXPECT_TRUE(HoldsPattern(target_, 3000));
    EXPECT_EQ(std::vector<CredentialsKind>{CredentialsKind::kProxy}, credentials.kinds);
    EXPECT_EQ(std::vector<std::wstring>{L"tw proxy"}, credentials.realms);
    // The proxy host comes from the per-connection proxy setting.
    EXPECT_EQ(std::vector<std::wstring>{L"127.0.0.1"}, credentials.hosts);
    EXPECT_TRUE(progress_.errors.empty());
    const std::string log = Log(token_);
    EXPECT_NE(std::string::npos, log.find("GET proxy http://proxied.test:80/")) << log;
    EXPECT_NE(std::string::npos, log.find("Proxy-Authorization: Basic dTpwQHNz"));
}

TEST_F(DownloaderTest, LocalFilesAreCopied) {
    const std::wstring source = scratch_.File(L"source dir\\local.bin");
    CreateDirectoryW(scratch_.File(L"source dir").c_str(), nullptr);
    WriteFileBytes(source, Pattern(0, 12345));
    std::wstring url = L"file:///" + source;
    for (wchar_t& c : url) if (c == L'\\') c = L'/';
    Downloader downloader(&progress_, nullptr);
    ASSERT_EQ(0, downloader.DownloadUrl(url.c_str(), target_.c_str()));
    EXPECT_TRUE(HoldsPattern(target_, 12345));
    EXPECT_FALSE(PathExists(target_ + L".part"));
    EXPECT_EQ(std::vector<int>{1}, progress_.ends);
    if (RunningUnderWine()) {
        // Wine difference: CopyFileExW calls no progress routine.
        EXPECT_TRUE(progress_.begins.empty());
        EXPECT_EQ(0, progress_.stepped);
    } else {
        EXPECT_EQ(std::vector<int>{12345}, progress_.begins);
        EXPECT_EQ(12345, progress_.stepped);
    }

    EXPECT_EQ(ERROR_FILE_NOT_FOUND, downloader.DownloadUrl((url + L"x").c_str(), target_.c_str()));
}

// The SIDs of a DACL's entries; each must allow full access, not inherited.
std::vector<std::wstring> FullAccessSids(PACL dacl) {
    std::vector<std::wstring> sids;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) break;
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        EXPECT_EQ(0, ace->Header.AceFlags & INHERITED_ACE);
        EXPECT_TRUE(ace->Mask == GENERIC_ALL || ace->Mask == FILE_ALL_ACCESS) << std::hex << ace->Mask;
        wchar_t* text = nullptr;
        ConvertSidToStringSidW(&ace->SidStart, &text);
        sids.push_back(text ? text : L"");
        LocalFree(text);
    }
    return sids;
}

TEST_F(DownloaderTest, GrantEveryoneGivesTheFileTwoFullAccessEntries) {
    const std::vector<std::wstring> expected{L"S-1-1-0", L"S-1-5-18"};
    ScopedSecurityDescriptor descriptor = MakeFullAccessDescriptor();
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.Get(), &present, &dacl, &defaulted));
    EXPECT_EQ(expected, FullAccessSids(dacl));

    Downloader downloader(nullptr, nullptr);
    downloader.SetGrantEveryone(true);
    ASSERT_EQ(0, downloader.DownloadUrl(Url(L"&size=100"), target_.c_str()));
    if (RunningUnderWine()) {
        // Wine difference: the file's access list is made from its Unix mode
        // (owner, SYSTEM, Everyone), not the one it was created with.
        return;
    }
    PSECURITY_DESCRIPTOR fileDescriptor = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, GetNamedSecurityInfoW(target_.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                   nullptr, nullptr, &dacl, nullptr, &fileDescriptor));
    EXPECT_EQ(expected, FullAccessSids(dacl));
    LocalFree(fileDescriptor);
}

TEST_F(DownloaderTest, PostSendsTheFieldsAndDecodesTheAnswer) {
    Downloader downloader(nullptr, nullptr);
    downloader.AddPostField(L"name", L"v\u00e4lue");
    downloader.AddPostField(L"b", L"2");
    RcString answer;
    ASSERT_EQ(0, downloader.Post(Url(L"").c_str(), answer));
    EXPECT_EQ(L"name=v\u00e4lue&b=2", answer.Std());
    RcString charset;
    EXPECT_TRUE(downloader.GetCharset(charset));
    EXPECT_EQ(L"utf-8", charset.Std());
    const std::string log = Log(token_);
    EXPECT_NE(std::string::npos, log.find("Content-Type: application/x-www-form-urlencoded; charset=utf-8"));

    Downloader refused(nullptr, nullptr);
    refused.AddPostField(L"a", L"1");
    EXPECT_EQ(kDownloadPostFailed, refused.Post(Url(L"&status=201").c_str(), answer));

    // The charset parameter is found only without blanks before its name.
    Downloader blank(nullptr, nullptr);
    blank.AddPostField(L"a", L"1");
    ASSERT_EQ(0, blank.Post(Url(L"&ctype=text/plain;%20charset=utf-16").c_str(), answer));
    EXPECT_FALSE(blank.GetCharset(charset));
    EXPECT_EQ(L"a=1", answer.Std());
}

}  // namespace

namespace {

// A share that refuses the logon until it was connected with u / p@ss.
struct ShareDouble {
    static std::vector<std::wstring>& Connections() {
        static std::vector<std::wstring> connections;
        return connections;
    }
    static bool& Accepted() {
        static bool accepted = false;
        return accepted;
    }
    static DWORD WINAPI AddConnection(LPNETRESOURCEW resource, LPCWSTR password, LPCWSTR user, DWORD) {
        Connections().push_back(std::wstring(resource->lpRemoteName) + L" " + (user ? user : L"") + L" " +
                                (password ? password : L""));
        Accepted() = user && password && std::wstring(user) == L"u" && std::wstring(password) == L"p@ss";
        return Accepted() ? NO_ERROR : ERROR_LOGON_FAILURE;
    }
    static BOOL WINAPI FileAttributes(LPCWSTR path, GET_FILEEX_INFO_LEVELS, LPVOID data) {
        if (!Accepted()) {
            SetLastError(ERROR_LOGON_FAILURE);
            return FALSE;
        }
        EXPECT_STREQ(L"\\\\server\\share\\dir\\tool.exe", path);
        auto* attributes = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(data);
        *attributes = WIN32_FILE_ATTRIBUTE_DATA{};
        attributes->nFileSizeLow = 4;
        return TRUE;
    }
    static BOOL WINAPI CopyFile(LPCWSTR, LPCWSTR to, LPPROGRESS_ROUTINE, LPVOID, LPBOOL, DWORD) {
        netfixtures::WriteFileBytes(to, "tool");
        return TRUE;
    }
};

TEST(DownloaderShare, RefusedLogonAsksForCredentialsAndConnectsTheFolder) {
    ScratchFolder scratch;
    DownloaderSeams seams = RealDownloaderSeams();
    seams.addConnection = &ShareDouble::AddConnection;
    seams.fileAttributes = &ShareDouble::FileAttributes;
    seams.copyFile = &ShareDouble::CopyFile;
    ScopedDownloaderSeams scoped(seams);
    ShareDouble::Connections().clear();
    ShareDouble::Accepted() = false;

    ScriptedCredentials credentials;
    credentials.entered = L"u";
    credentials.enteredPassword = L"p@ss";
    RecordingProgress progress;
    progress.credentialsAnswer = ERROR_RETRY;
    Downloader downloader(&progress, &credentials);
    const std::wstring target = scratch.File(L"tool.exe");
    ASSERT_EQ(0, downloader.DownloadUrl(L"file://me:old@server/share/dir/tool.exe", target.c_str()));
    EXPECT_EQ("tool", ReadFileBytes(target));
    // The URL's user first, then the entered one, both for the file's folder.
    EXPECT_EQ((std::vector<std::wstring>{L"\\\\server\\share\\dir me old", L"\\\\server\\share\\dir u p@ss"}),
              ShareDouble::Connections());
    EXPECT_EQ(std::vector<CredentialsKind>{CredentialsKind::kShare}, credentials.kinds);
    EXPECT_EQ(std::vector<std::wstring>{L"Local Network Server"}, credentials.realms);
    EXPECT_EQ(std::vector<std::wstring>{L"file://me:old@server/share/dir/tool.exe"}, credentials.urls);
}

}  // namespace
