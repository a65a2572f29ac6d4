/*
 * Checks how a batch turns its items into target paths, downloads them, records the outcome and
 * cleans up after itself. The first test overrides the download step with scripted answers, so
 * path building and status keeping run without a network. The second uses the real step against
 * the test HTTP server, and the third builds a folder tree by hand and lets the destructor work on
 * it.
 */
#include "stubs/setup/prerequisites/DownloadBatch.h"
#include "stubs/setup/prerequisites/Downloader.h"
#include "tests/stubs/setup/prerequisites/DownloaderTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/net/NetFixtures.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes text as the whole file.
// Records every download asked for and answers with the next result.
class ScriptedBatch : public DownloadBatch {
public:
    using DownloadBatch::DownloadBatch;
    // Consumed from the front, one per download; once empty, each further download succeeds with
    // 0.
    std::vector<int32_t> answers;
    // Target paths in the order the batch asked for them.
    std::vector<std::wstring> targets;

protected:
    int32_t Download(const DownloadItem&, const RcString& targetPath) override {
        targets.push_back(targetPath.Std());
        const int32_t answer = answers.empty() ? 0 : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
};

}  // namespace

// Fetch takes an index into Items. An item's status is 4 from the moment it is added, becomes 0 on
// success and stays 4 after a failure.
TEST(DownloadBatch, FetchDerivesTargetsAndRecordsTheResult) {
    ScriptedBatch batch(L"C:\\Dl");
    EXPECT_EQ(L"C:\\Dl\\", batch.Folder.Std());
    batch.AddItem(L"http://example.com/a.exe", 0, L"", 7, L"sub?b.exe");
    // The explicit target name wins over the folder setting given last, so "ignored" must not show
    // up in the path. The item before has no such name, and its setting "sub?b.exe" gives folder
    // and file.
    batch.AddItem(L"http://example.com/c.exe", 3, L"named\\d.exe", 0, L"ignored");
    batch.AddItem(L"http://example.com/e.exe", 0, L"", 0, L"");
    ASSERT_EQ(3u, batch.Items.size());
    EXPECT_EQ(4, batch.Items[0].Status);
    EXPECT_EQ(7, batch.Items[0].Value);

    // Only two answers are used up. The third would let the out-of-range call below succeed if it
    // started a download after all.
    batch.answers = {0, 12007, 0};
    EXPECT_EQ(kFetchSucceeded, batch.Fetch(0));
    EXPECT_EQ(0, batch.Items[0].Status);
    EXPECT_EQ(kFetchFailed, batch.Fetch(1));
    EXPECT_EQ(12007, batch.LastError);
    EXPECT_EQ(4, batch.Items[1].Status);
    EXPECT_EQ((std::vector<std::wstring>{L"C:\\Dl\\sub\\b.exe", L"C:\\Dl\\named\\d.exe"}), batch.targets);

    // An index past the end starts no download and keeps the last error.
    EXPECT_EQ(kFetchFailed, batch.Fetch(3));
    EXPECT_EQ(2u, batch.targets.size());
    EXPECT_EQ(12007, batch.LastError);
}

TEST(DownloadBatch, FetchDownloadsWithTheExpectedSize) {
    TW_REQUIRE_NET_SERVERS();
    ScratchFolder scratch;
    RecordingProgress progress;
    DownloadBatch batch(scratch.Path().c_str());
    batch.Progress = &progress;
    batch.AddItem(netfixtures::HttpUrl(L"/files/tool.exe?size=3000").c_str(), 3000, L"", 0, L"dl?tool.exe");
    // The server sends 3000 bytes, so an expected size of 2999 is wrong by one byte. That must
    // fail, and no file may remain at the target.
    batch.AddItem(netfixtures::HttpUrl(L"/files/tool.exe?size=3000").c_str(), 2999, L"", 0, L"dl?other.exe");
    EXPECT_EQ(kFetchSucceeded, batch.Fetch(0));
    EXPECT_EQ(0, batch.Items[0].Status);
    EXPECT_TRUE(netfixtures::HoldsPattern(scratch.File(L"dl\\tool.exe"), 3000));
    EXPECT_EQ(kFetchFailed, batch.Fetch(1));
    EXPECT_EQ(kDownloadSizeMismatch, batch.LastError);
    EXPECT_EQ(4, batch.Items[1].Status);
    EXPECT_FALSE(PathExists(scratch.File(L"dl\\other.exe")));
}

TEST(DownloadBatch, DestructionRemovesWhatItDownloadedButNotTheFolder) {
    ScratchFolder scratch;
    const std::wstring root = scratch.File(L"dl");
    CreateDirectoryW(root.c_str(), nullptr);
    // CreateDirectoryW makes one level at a time, so the parent "\a" has to come before "\a\b".
    for (const wchar_t* folder : {L"\\a", L"\\a\\b", L"\\keep"})
        CreateDirectoryW((root + folder).c_str(), nullptr);
    for (const wchar_t* file : {L"\\a\\b\\one.exe", L"\\keep\\two.exe", L"\\keep\\other.txt", L"\\top.exe"})
        WriteTextFile(root + file, "x");
    {
        // The inner scope ends the batch's life before the checks, since the destructor does the
        // removal.
        DownloadBatch batch(root.c_str());
        // Lists the files as if the batch had fetched them; Folder already ends with a backslash.
        // "other.txt" is left out on purpose, to stand for a file of someone else.
        for (const wchar_t* file : {L"a\\b\\one.exe", L"keep\\two.exe", L"top.exe"})
            batch.DownloadedFiles.push_back(RcString(batch.Folder + file));
    }
    EXPECT_TRUE(PathExists(root));
    // Removing one.exe empties "b" and then "a", so both folders go.
    EXPECT_FALSE(PathExists(root + L"\\a"));
    EXPECT_FALSE(PathExists(root + L"\\top.exe"));
    EXPECT_FALSE(PathExists(root + L"\\keep\\two.exe"));
    // The unlisted file survives, and with it the folder that holds it.
    EXPECT_TRUE(PathExists(root + L"\\keep\\other.txt"));
}
