/*
 * Runs the extractor against fixture executables and checks its result codes, the written bytes,
 * the progress calls and the mark that an entry was extracted. Tests based on PayloadExtractorTest
 * open a fixture with the package path and output folder set before Open, then find entries by
 * name. No archive is really decoded: FakeArchives records what it was asked for and hands FakeJob
 * objects to a real DecoderWorker, so the threading and the batch handling still run. Here 0
 * stands for success, 15 for a cancelled extraction and 14 for a target or archive that failed.
 */
#include "stubs/setup/bootstrapper/PayloadExtractor.h"

#include "platform/core/FileMd5.h"
#include "platform/core/UserMessageSeams.h"
#include "stubs/setup/bootstrapper/ByteInversionFilter.h"
#include "stubs/setup/bootstrapper/IArchiveExtraction.h"
#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Archives are "decoded" by jobs that only count, run through the real worker.
class FakeJob : public DecoderWorkerJob {
public:
    explicit FakeJob(int result) : result_(result) {}
    // Reports the whole content size in one Update and looks for a cancel afterwards, so a cancel
    // raised by that very Update replaces the job's own result with 15.
    int Extract(IByteProgress* progress, IDiskSpaceCheck*) override {
        if (progress) progress->Update(contentSize);
        return progress && progress->IsCancelled() ? 15 : result_;
    }

private:
    int result_;
};

class FakeArchives : public IArchiveExtraction {
public:
    // Records the request, then runs one FakeJob per archive. The numbers in archives are entry
    // indexes when fromPayload is true and name/value indexes otherwise, which is why GetEntry is
    // asked for a group in the first case alone.
    int ExtractArchives(PayloadExtractor& extractor, const std::vector<int>& plainEntries,
                        const std::vector<int>& archives, const ExtractionCallbacks* callbacks,
                        bool fromPayload) override {
        plain = plainEntries;
        decoded = archives;
        std::vector<FakeJob> jobs;
        for (size_t i = 0; i < archives.size(); ++i) jobs.emplace_back(i + 1 == failingJob ? 14 : 0);
        std::vector<DecoderWorkerJob*> pointers;
        // Pointers are taken in a second loop, once jobs has stopped growing; one taken between
        // two emplace_back calls could dangle after a reallocation.
        for (size_t i = 0; i < archives.size(); ++i) {
            jobs[i].entryIndex = archives[i];
            jobs[i].fromPayload = fromPayload;
            jobs[i].group = fromPayload ? extractor.GetEntry(archives[i]).group : 0;
            jobs[i].contentSize = 5000;
            jobs[i].reportPath = L"archive";
            pointers.push_back(&jobs[i]);
        }
        DecoderWorker worker(extractor, plainEntries, pointers);
        return worker.Run(callbacks);
    }
    // Uses the same 5000 bytes per archive as the contentSize of the jobs, so expected totals can
    // be worked out: two archives make 10000.
    int64_t GetArchivesContentSize(PayloadExtractor&, const std::vector<int>& archives, bool) override {
        return static_cast<int64_t>(archives.size()) * 5000;
    }

    std::vector<int> plain;
    std::vector<int> decoded;
    size_t failingJob = 0;  // 1-based; 0: none fails
};

// Succeeds with zero bytes free, so the extractor sees a full 1 MiB volume and not a failed query.
BOOL WINAPI NoFreeSpace(LPCWSTR, PULARGE_INTEGER caller, PULARGE_INTEGER total, PULARGE_INTEGER free) {
    if (caller) caller->QuadPart = 0;
    if (total) total->QuadPart = 1 << 20;
    if (free) free->QuadPart = 0;
    return TRUE;
}

class PayloadExtractorTest : public testing::Test {
protected:
    void OpenFixture(const wchar_t* name) {
        ASSERT_EQ(0, x.GetPackagePath(PayloadFixture(name)));
        x.SetExtractionFolder(Out());
        ASSERT_EQ(0, x.Open());
    }
    std::wstring Out() const { return scratch.Path() + L"\\out\\"; }
    // Compares names exactly and returns -1 for an unknown one, so a name must exist in the opened
    // fixture before the result goes to GetEntry.
    int Index(const wchar_t* name) const {
        for (int i = 0; i < x.GetEntryCount(); ++i) {
            if (x.GetEntry(i).name == name) return i;
        }
        return -1;
    }
    bool Extracted(const wchar_t* name) const { return x.GetEntry(Index(name)).extracted; }

    ScratchFolder scratch;
    PayloadExtractor x;
};

TEST_F(PayloadExtractorTest, CopiesInChunksOf64KiBWithProgress) {
    OpenFixture(L"extract-plain");
    RecordingProgress progress;
    ExtractionCallbacks callbacks{&progress, &progress, nullptr};
    ASSERT_EQ(0, x.ExtractEntry(Index(L"big.bin"), &callbacks));
    // Update carries the running total of the item: three chunks of 65536 make 196608, and the
    // last 3392 bytes reach 200000. A space checker is passed as well, yet no CheckSpace line is
    // expected, as that question is kept for a lack of space.
    EXPECT_THAT(progress.Calls(), ElementsAre("BeginItem 200000", "ReportFile " + Narrow(Out()) + "big.bin 7",
                                              "Update 65536", "Update 131072", "Update 196608", "Update 200000"));
    EXPECT_EQ(PatternBytes(200000), ReadWholeFile(Out() + L"big.bin"));
    EXPECT_TRUE(Extracted(L"big.bin"));
}

TEST_F(PayloadExtractorTest, InvertedEntriesAreRestored) {
    OpenFixture(L"extract-plain");
    // 100 bytes fit in one chunk, while 100000 need two (65536 and 34464), so the filter has to
    // keep its position from one chunk to the next.
    for (auto [name, size] : {std::pair<const wchar_t*, size_t>{L"inv100.bin", 100}, {L"inv100k.bin", 100000}}) {
        ASSERT_EQ(0, x.ExtractEntry(Index(name), nullptr));
        EXPECT_EQ(PatternBytes(size), ReadWholeFile(Out() + name)) << Narrow(name);
    }
}

TEST(ByteInversionFilter, RestoresTheHeadHoweverTheDataIsCut) {
    const std::vector<uint8_t> plain = PatternBytes(1200);
    std::vector<uint8_t> stored = plain;
    for (size_t i = 0; i < 512; ++i) stored[i] = static_cast<uint8_t>(~stored[i]);
    // The cuts put the end of the 512-byte head in different places. With {100, 1100} the second
    // call starts at 100 and inverts 412 bytes; {511, 1, 688} leaves the last head byte to a call
    // of its own; {512, 688} ends a call exactly on the edge.
    const std::vector<std::vector<uint32_t>> cuts = {{1200}, {100, 1100}, {511, 1, 688}, {512, 688}, {300, 300, 600}};
    for (const auto& cut : cuts) {
        ByteInversionFilter filter(0, 512);
        std::vector<uint8_t> data = stored;
        uint32_t at = 0;
        for (uint32_t length : cut) {
            filter.Filter(data.data() + at, length);
            at += length;
        }
        EXPECT_EQ(plain, data) << testing::PrintToString(cut);
        EXPECT_EQ(512u, filter.Position());
    }
    // A reader that moves within the stream sets the position first.
    ByteInversionFilter filter(0, 512);
    // Bytes 500 to 599 hold the last 12 inverted bytes and 88 plain ones; from position 0 the
    // filter would invert all 100.
    std::vector<uint8_t> tail(stored.begin() + 500, stored.begin() + 600);
    filter.SetPosition(500);
    filter.Filter(tail.data(), 100);
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 500, plain.begin() + 600), tail);
}

TEST_F(PayloadExtractorTest, ACancelledCopyLeavesNothingAndStartsOverNextTime) {
    OpenFixture(L"extract-plain");
    RecordingProgress progress;
    // The first Update, after 65536 bytes, already brings the cancel.
    progress.cancelAfterUpdates = 1;
    ExtractionCallbacks callbacks{&progress, nullptr, nullptr};
    EXPECT_EQ(15, x.ExtractEntry(Index(L"big.bin"), &callbacks));
    EXPECT_FALSE(Extracted(L"big.bin"));
    EXPECT_FALSE(PathExists(Out() + L"big.bin"));
    ASSERT_EQ(0, x.ExtractEntry(Index(L"big.bin"), nullptr));
    EXPECT_EQ(PatternBytes(200000), ReadWholeFile(Out() + L"big.bin"));
}

TEST_F(PayloadExtractorTest, LackOfSpaceIsAskedAboutOnce) {
    OpenFixture(L"extract-plain");
    UserMessageSeams seams = RealUserMessageSeams();
    seams.getDiskFreeSpaceEx = &NoFreeSpace;
    ScopedUserMessageSeams swap(seams);
    struct Case {
        bool withCheck;
        bool answer;
        int result;
    };
    // Without a checker, or with the answer no, the copy ends with 10; with yes it goes ahead
    // although the volume reports no room. The successful case comes last because it marks the
    // entry as extracted, and the other two need it unextracted.
    for (const Case& c : {Case{false, false, 10}, Case{true, false, 10}, Case{true, true, 0}}) {
        RecordingProgress check;
        check.spaceAnswer = c.answer;
        ExtractionCallbacks callbacks{nullptr, c.withCheck ? &check : nullptr, nullptr};
        EXPECT_EQ(c.result, x.ExtractEntry(Index(L"pkg.msi"), &callbacks));
        EXPECT_EQ(c.withCheck ? 1u : 0u, check.CallsStartingWith("CheckSpace 3000").size());
    }
    EXPECT_TRUE(Extracted(L"pkg.msi"));
}

TEST_F(PayloadExtractorTest, AMissingVolumeMakesTheTargetUnusable) {
    OpenFixture(L"extract-plain");
    const wchar_t* folder = nullptr;
    for (const wchar_t* candidate : {L"Q:\\", L"R:\\", L"W:\\", L"J:\\"}) {
        if (GetDriveTypeW(candidate) == DRIVE_NO_ROOT_DIR) {
            folder = candidate;
            break;
        }
    }
    if (folder == nullptr) GTEST_SKIP() << "every candidate drive letter is mapped";
    x.SetExtractionFolder(std::wstring(folder) + L"nowhere\\");
    EXPECT_EQ(14, x.ExtractEntry(Index(L"pkg.msi"), nullptr));
    EXPECT_NE(-1, x.GetLastErrorText().Find(L"nowhere\\pkg.msi"));
}

TEST_F(PayloadExtractorTest, AGroupRunsOnAWorkerAndIsExtractedOnce) {
    OpenFixture(L"extract-plain");
    RecordingProgress progress;
    ExtractionCallbacks callbacks{&progress, nullptr, nullptr};
    // The group is announced with one total for its files. Signal is then sent from the calling
    // thread, while the files are reported from the worker's thread.
    ASSERT_EQ(0, x.ExtractGroups({7}, &callbacks));
    const std::vector<std::string> calls = progress.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("Begin 300113", calls[0]);
    EXPECT_EQ("Signal", calls[1]);
    EXPECT_EQ(6u, progress.CallsStartingWith("ReportFile").size());
    EXPECT_NE(GetCurrentThreadId(), progress.WorkerThreadOf("ReportFile"));
    EXPECT_EQ(GetCurrentThreadId(), progress.WorkerThreadOf("Signal"));
    EXPECT_EQ("nested", std::string(reinterpret_cast<const char*>(ReadWholeFile(Out() + L"sub\\deep\\file.txt").data()), 6));
    EXPECT_TRUE(PathExists(Out() + L"empty.txt"));

    RecordingProgress again;
    callbacks.progress = &again;
    // The group's entries are marked as extracted by now, so the call succeeds without sending a
    // single line, not even Begin.
    EXPECT_EQ(0, x.ExtractGroups({7}, &callbacks));
    EXPECT_TRUE(again.Calls().empty());
}

TEST_F(PayloadExtractorTest, ExtractAllTakesPackageFilesAndSelectableGroups) {
    OpenFixture(L"extract-groups");
    // The missing decoder is noticed before pkg.msi is copied, although that plain file would not
    // need one.
    EXPECT_EQ(11, x.ExtractAll(nullptr)) << "archives without a decoder";
    EXPECT_FALSE(Extracted(L"pkg.msi"));

    FakeArchives archives;
    x.SetArchiveExtraction(&archives);
    RecordingProgress progress;
    ExtractionCallbacks callbacks{&progress, nullptr, nullptr};
    ASSERT_EQ(0, x.ExtractAll(&callbacks));
    EXPECT_THAT(archives.plain, ElementsAre(Index(L"pkg.msi"), Index(L"app.appx"), Index(L"extra.bin")));
    EXPECT_THAT(archives.decoded, ElementsAre(Index(L"1234567\\files.zip")));
    // The fake archive accounts for 5000 bytes, which leaves 30 for the three plain files.
    EXPECT_EQ("Begin 5030", progress.Calls().at(0));
    EXPECT_EQ(1u, progress.CallsStartingWith("ReportFile archive 8").size());
    EXPECT_TRUE(Extracted(L"1234567\\files.zip"));
    EXPECT_FALSE(Extracted(L"1033.dll"));
    EXPECT_FALSE(Extracted(L"settings.ini"));
}

TEST_F(PayloadExtractorTest, AFailingArchiveEndsTheBatch) {
    OpenFixture(L"extract-archive");
    FakeArchives archives;
    archives.failingJob = 2;
    x.SetArchiveExtraction(&archives);
    RecordingProgress progress;
    ExtractionCallbacks callbacks{&progress, nullptr, nullptr};
    // Job 1 succeeds and its entry keeps the mark; job 2 returns 14, which becomes the result of
    // the batch. Finish is still sent, exactly once.
    EXPECT_EQ(14, x.ExtractGroups({3, 8}, &callbacks));
    EXPECT_TRUE(Extracted(L"1234567\\package.zip"));
    EXPECT_FALSE(Extracted(L"1234567\\files.zip"));
    EXPECT_EQ(1u, progress.CallsStartingWith("Finish").size());
}

TEST_F(PayloadExtractorTest, ThePackageComesFirstAndTheFilesSpaceIsReserved) {
    OpenFixture(L"extract-plain");
    RcString package;
    // With 0 as the last argument the package is extracted, and room for the remaining files is
    // held by a placeholder file. 300113 is the same total that group 7 announces in this fixture.
    ASSERT_EQ(0, x.ExtractPackageFiles(package, nullptr, 0));
    EXPECT_EQ(RcString(L"\\\\?\\") + Out() + L"pkg.msi", package);
    EXPECT_TRUE(Extracted(L"pkg.msi"));
    EXPECT_FALSE(Extracted(L"big.bin"));
    EXPECT_EQ(300113u, x.GetReservedBytes());
    ASSERT_EQ(1u, x.GetReservedFiles().size());
    EXPECT_EQ(300113u, ReadWholeFile(Out() + L"holder0.twph").size());

    // The placeholder goes before the files are written; otherwise the disk would have to hold the
    // same number of bytes twice.
    x.DeleteReservedFiles();
    EXPECT_FALSE(PathExists(Out() + L"holder0.twph"));
    ASSERT_EQ(0, x.ExtractPackageFiles(package, nullptr, 1));
    EXPECT_TRUE(Extracted(L"big.bin"));
}

TEST_F(PayloadExtractorTest, APackageInsideAnArchiveIsNamedAfterIt) {
    OpenFixture(L"extract-archive");
    FakeArchives archives;
    x.SetArchiveExtraction(&archives);
    RcString package;
    ASSERT_EQ(0, x.ExtractPackageFiles(package, nullptr, 0));
    // The archive's name gives the package its path: 1234567\package.zip leads to
    // 1234567\package.msi in the same subfolder.
    EXPECT_EQ(RcString(L"\\\\?\\") + Out() + L"1234567\\package.msi", package);
    EXPECT_EQ(1000u + 5000u, x.GetReservedBytes());
    EXPECT_THAT(archives.decoded, ElementsAre(Index(L"1234567\\package.zip")));
}

TEST_F(PayloadExtractorTest, TheSettingsTextFollowsItsMark) {
    struct Case {
        const wchar_t* fixture;
        int result;
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"extract-plain", 0, L"[GeneralOptions]\r\nKeepFiles=1\r\n"},
        {L"extract-moved", 0, L"[GeneralOptions]\r\nKeepFiles=1\r\n"},
        {L"extract-settingsodd", 5, L""},
        {L"extract-settingsshort", 5, L""},
        {L"footer-external", 2, L""},  // the external settings file is not there
    };
    for (const Case& c : cases) {
        PayloadExtractor extractor;
        ASSERT_EQ(0, extractor.GetPackagePath(PayloadFixture(c.fixture)));
        ASSERT_EQ(0, extractor.Open());
        // Starts with old text to show that a failed read clears the output and does not leave it
        // as it was.
        std::wstring text = L"stale";
        EXPECT_EQ(c.result, extractor.ReadSettingsText(text)) << Narrow(c.fixture);
        EXPECT_EQ(c.text, text) << Narrow(c.fixture);
    }
}

TEST_F(PayloadExtractorTest, LookupsAreExact) {
    OpenFixture(L"extract-plain");
    EXPECT_EQ(Index(L"pkg.msi"), x.FindEntry(0, 1));
    EXPECT_EQ(-1, x.FindEntry(0, 7));
    EXPECT_EQ(Index(L"kept.txt"), x.FindEntryByName(L"kept.txt", 11));
    EXPECT_EQ(-1, x.FindEntryByName(L"KEPT.txt", 11));
    EXPECT_EQ(-1, x.FindEntryByName(L"kept.txt", 4));
    RcString path;
    EXPECT_EQ(100, x.ResolveFilePath(L"prereq.exe", path));
    EXPECT_EQ(x.GetExtractionFolder() + L"prereq.exe", path);
    x.SetPrerequisiteFolder((scratch.Path() + L"\\prq\\").c_str());
    EXPECT_EQ(100, x.ResolveFilePath(L"prereq.exe", path));
    EXPECT_EQ(RcString(L"\\\\?\\") + scratch.Path().c_str() + L"\\prq\\prereq.exe", path);
    EXPECT_EQ(L"E000000", x.GetArchiveSubfolder().Std());
    RcString named;
    EXPECT_EQ(5, x.ExtractNamedFile(named, L"..\\kept.txt"));
    EXPECT_EQ(0, x.ExtractNamedFile(named, L"kept.txt"));
    EXPECT_EQ(x.GetExtractionFolder() + L"kept.txt", named);
}

TEST_F(PayloadExtractorTest, InstanceFilesComeFromBothGroups) {
    OpenFixture(L"extract-instances");
    RcString folder;
    EXPECT_EQ(5, x.ExtractInstanceTransforms(2, folder)) << "no second transform in group 9";
    // A second extractor starts with no entry marked as extracted, whatever the failed call above
    // has already done.
    PayloadExtractor other;
    ASSERT_EQ(0, other.GetPackagePath(PayloadFixture(L"extract-instances")));
    other.SetExtractionFolder(Out());
    ASSERT_EQ(0, other.Open());
    ASSERT_EQ(0, other.ExtractInstanceTransforms(1, folder));
    EXPECT_EQ(Out(), folder.Std());
    for (const wchar_t* name : {L"template.mst", L"inst0.mst", L"t9.mst", L"i9-0.mst"}) {
        EXPECT_TRUE(PathExists(Out() + name)) << Narrow(name);
    }
    RcString path = L"untouched";
    // Success here does not mean that path was written: it keeps its old value.
    EXPECT_EQ(0, other.ExtractInstanceTemplate(path));
    EXPECT_EQ(L"untouched", path.Std());
}

TEST_F(PayloadExtractorTest, ExternalArchivesAreDecodedIntoTheArchiveFolder) {
    OpenFixture(L"extract-external");
    FakeArchives archives;
    x.SetArchiveExtraction(&archives);
    RcString package;
    ASSERT_EQ(0, x.ExtractPackageFiles(package, nullptr, 0));
    // Content decoded from an external archive lands in the subfolder E000000, apart from files
    // placed directly in the output folder.
    EXPECT_EQ(RcString(L"\\\\?\\") + Out() + L"E000000\\pkg.msi", package);
    EXPECT_THAT(archives.decoded, ElementsAre(x.FindNameValue(7)));
    EXPECT_EQ(5000u, x.GetReservedBytes()) << "the files archive is reserved for later";
    x.DeleteReservedFiles();
    ASSERT_EQ(0, x.ExtractPackageFiles(package, nullptr, 2));
    EXPECT_THAT(archives.decoded, ElementsAre(x.FindNameValue(7), x.FindNameValue(6)));

    // This package lies unpacked beside the executable, so the extractor gets by without an
    // extraction folder.
    PayloadExtractor plain;
    ASSERT_EQ(0, plain.GetPackagePath(PayloadFixture(L"extract-externalplain")));
    ASSERT_EQ(0, plain.Open());
    ASSERT_EQ(0, plain.ExtractPackageFiles(package, nullptr, 0));
    EXPECT_EQ(plain.GetPackageFolder() + L"product.msi", package) << "used where it lies";
    EXPECT_EQ(0, plain.ExtractAll(nullptr));
}

TEST_F(PayloadExtractorTest, ReservingFiveGiBTakesThreePlaceholders) {
    ULARGE_INTEGER free = {};
    CreateDirectoryW(Out().c_str(), nullptr);
    if (!GetDiskFreeSpaceExW(Out().c_str(), &free, nullptr, nullptr) || free.QuadPart < (6ull << 30)) {
        GTEST_SKIP() << "less than 6 GiB free";
    }
    OpenFixture(L"extract-plain");
    ASSERT_EQ(0, x.ReserveSpace(5ull << 30, nullptr));
    // A placeholder holds at most 2147483647 bytes. Two of them take 4294967294 of the 5368709120
    // bytes, and the third gets the remaining 1073741826.
    const std::vector<uint64_t> sizes = {2147483647ull, 2147483647ull, 1073741826ull};
    ASSERT_EQ(3u, x.GetReservedFiles().size());
    for (size_t i = 0; i < 3; ++i) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExW(x.GetReservedFiles()[i], GetFileExInfoStandard, &data));
        EXPECT_EQ(sizes[i], (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow) << i;
    }
    x.DeleteReservedFiles();
    EXPECT_FALSE(PathExists(Out() + L"holder0.twph"));
}

TEST(PayloadWriter, AnMd5IdIsTheDigestOfTheFileBeforeItsFooter) {
    PayloadExtractor x;
    ASSERT_EQ(0, x.GetPackagePath(PayloadFixture(L"footer-md5")));
    ASSERT_EQ(0, x.Open());
    EXPECT_TRUE(x.GetFlags() & 0x4);
    // 74 is the size of the footer that ends the file. It is left out of the digest because the id
    // is stored in the footer and cannot be part of the bytes it describes.
    EXPECT_TRUE(CheckFileMd5(x.GetFileId(), PayloadFixture(L"footer-md5").c_str(), 74));
    EXPECT_FALSE(CheckFileMd5(L"F0000000000000000000000000000001", PayloadFixture(L"footer-md5").c_str(), 74));
}

TEST_F(PayloadExtractorTest, ArchiveEntriesAreZipFilesAndMayBeInverted) {
    OpenFixture(L"extract-archive");
    for (const wchar_t* name : {L"1234567\\package.zip", L"1234567\\files.zip"}) {
        ASSERT_EQ(0, x.ExtractEntry(Index(name), nullptr));  // a plain copy, filter applied
        const std::vector<uint8_t> bytes = ReadWholeFile(Out() + name);
        ASSERT_GE(bytes.size(), 4u);
        // A zip local file header starts with these bytes. In package.zip they lie in the inverted
        // head, so they match only if the inversion was undone.
        EXPECT_EQ(0, memcmp(bytes.data(), "PK\x03\x04", 4)) << Narrow(name);
    }
    EXPECT_TRUE(x.GetEntry(Index(L"1234567\\package.zip")).flags & 0x2);
}

}  // namespace
