/*
 * Extracts archives from test payloads with the decoder.dll that the payload itself carries. Open
 * writes a payload, opens a PayloadExtractor over it and connects it to the fixture's
 * DecoderArchiveExtraction, which decodes through the fixture's DecoderLibrary. ExtractGroups and
 * GetArchivesContentSize then write the decoder to the target folder, load it for the call and
 * release it again. Several tests therefore end by checking that the use count is zero and the
 * module unloaded. The expected results are 0 for success, 11 without a usable decoder, 14 for a
 * refused archive or password and 15 after a cancel.
 */
#include "stubs/setup/bootstrapper/DecoderArchiveExtraction.h"

#include "platform/core/Holders.h"

#include "stubs/setup/bootstrapper/DecoderLibrary.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"
#include "tests/stubs/setup/bootstrapper/TestPayloadWriter.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

constexpr uint32_t kDecoderGroup = 2;
constexpr uint32_t kDecoderKind = 8;
constexpr uint32_t kPackageArchiveKind = 7;
constexpr uint32_t kFilesArchiveKind = 6;

// Cuts each character down to one char, which is right for ASCII only. It is meant for names and
// passwords in test messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::wstring DecoderFixture(const std::wstring& name) { return BuildFile(L"tests\\decoder\\fixtures\\" + name); }

std::vector<uint8_t> DecoderDll() { return ReadWholeFile(BuildFile(L"stubs\\setup\\decoder\\decoder.dll")); }

TestPayloadEntry DecoderEntry() { return {L"decoder.dll", kDecoderGroup, kDecoderKind, DecoderDll(), false}; }

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Cancels as soon as the second archive begins.
class CancelOnSecondItem : public RecordingProgress {
public:
    // The base class records the call first, then the count decides: the first archive makes it 1
    // and passes, the second makes it 2 and sets the flag, which is never reset.
    void BeginItem(uint64_t size) override {
        RecordingProgress::BeginItem(size);
        if (++items_ == 2) cancelled_ = true;
    }
    // The base class is asked first, so the call is recorded even once the cancel is set.
    // Returning true asks the extraction to stop.
    bool Update(uint64_t done) override { return RecordingProgress::Update(done) || cancelled_; }
    bool IsCancelled() override { return cancelled_; }

private:
    // Atomic, so that the count and the flag can be read from another thread than the one
    // reporting the items.
    std::atomic<int> items_{0};
    std::atomic<bool> cancelled_{false};
};

class DecoderArchiveExtractionTest : public testing::Test {
protected:
    // Without a built decoder every test here would fail with a misleading result, so the fixture
    // stops at once. The target keeps a trailing backslash because the tests append relative names
    // to it directly.
    void SetUp() override {
        ASSERT_FALSE(DecoderDll().empty()) << "decoder.dll is not built";
        payloadPath_ = scratch_.File(L"payload.exe");
        target_ = scratch_.File(L"out") + L"\\";
        CreateDirectoryW(scratch_.File(L"out").c_str(), nullptr);
    }

    // A reader over a payload of entries, decoding through a library of its own.
    std::unique_ptr<PayloadExtractor> Open(const std::vector<TestPayloadEntry>& entries, uint32_t flags = 0x8) {
        // EXPECT is used because ASSERT cannot be used in a function that returns a value. The
        // payload is rewritten at the same path on each call, so a test that opens several lets
        // the earlier extractor go first.
        EXPECT_TRUE(WriteTestPayload(payloadPath_, flags, entries));
        auto extractor = std::make_unique<PayloadExtractor>();
        EXPECT_EQ(0, extractor->GetPackagePath(payloadPath_));
        EXPECT_EQ(0, extractor->Open());
        extractor->SetExtractionFolder(target_);
        extractor->SetArchiveExtraction(&archives_);
        return extractor;
    }

    std::string Read(const std::wstring& relative) {
        const std::vector<uint8_t> bytes = ReadWholeFile(target_ + relative);
        return std::string(bytes.begin(), bytes.end());
    }

    // The order of these members matters, as they are destroyed in reverse: archives_ refers to
    // library_ and must go before it, and the scratch folder goes last, after any module loaded
    // from it. Extractors point to archives_ and live only inside the test bodies.
    ScratchFolder scratch_;
    std::wstring payloadPath_;
    std::wstring target_;
    DecoderLibrary library_;
    DecoderArchiveExtraction archives_{library_};
};

TEST_F(DecoderArchiveExtractionTest, ExtractsInvertedPackageAndFilesArchiveByteIdentically) {
    const std::vector<uint8_t> tree = ReadWholeFile(DecoderFixture(L"tree-deflate.zip"));
    ASSERT_FALSE(tree.empty());
    // An archive's contents land in the folder of its own entry: both archives lie under 1234567,
    // so app/readme.txt becomes 1234567\app\readme.txt. The last field marks the first archive as
    // stored inverted, which the extraction has to undo before decoding.
    auto extractor = Open({DecoderEntry(),
                           {L"1234567\\package.zip", 3, kPackageArchiveKind, tree, true},
                           {L"1234567\\files.zip", 8, kFilesArchiveKind,
                            StoredZip({{"app/readme.txt", "hello"}, {"app/bin/tool.txt", "tool"}}), false}});
    RecordingProgress progress;
    ExtractionCallbacks callbacks;
    callbacks.progress = &progress;
    callbacks.spaceCheck = &progress;

    ASSERT_EQ(0, extractor->ExtractGroups({3, 8}, &callbacks));

    for (const wchar_t* name : {L"edges\\noise511.bin", L"edges\\noise513.bin", L"edges\\noise65537.bin",
                                L"text\\words.txt", L"text\\nested\\deep\\zeros.dat", L"random\\noise.bin"}) {
        EXPECT_EQ(ReadWholeFile(DecoderFixture(L"tree\\") + name), ReadWholeFile(target_ + L"1234567\\" + name))
            << Narrow(name);
    }
    EXPECT_EQ("hello", Read(L"1234567\\app\\readme.txt"));
    EXPECT_EQ("tool", Read(L"1234567\\app\\bin\\tool.txt"));
    // Starts at 0 on purpose: the decoder entry counts as extracted too, although its group 2 was
    // not asked for.
    for (int i = 0; i < extractor->GetEntryCount(); ++i) EXPECT_TRUE(extractor->GetEntry(i).extracted) << i;

    // Every use ended: the module is gone before clean-up deletes the file.
    EXPECT_EQ(0, library_.GetUseCount());
    EXPECT_FALSE(library_.IsLoaded());
    // Windows cannot delete a DLL that is still mapped, so DeleteExtractedFiles below could not
    // remove the file if any use were left open.
    EXPECT_EQ(nullptr, GetModuleHandleW((target_ + L"decoder.dll").c_str()));
    extractor->DeleteExtractedFiles();
    EXPECT_FALSE(PathExists(target_ + L"decoder.dll"));
}

TEST_F(DecoderArchiveExtractionTest, RefusedArchiveEndsTheBatchBeforeLaterArchives) {
    auto extractor = Open({DecoderEntry(),
                           {L"a\\one.zip", 8, kFilesArchiveKind, StoredZip({{"one.txt", "1"}}), false},
                           {L"b\\two.zip", 8, kFilesArchiveKind, Bytes("this is not an archive"), false},
                           {L"c\\three.zip", 8, kFilesArchiveKind, StoredZip({{"three.txt", "3"}}), false}});

    // One unreadable archive fails the whole batch. Even the valid archive before it leaves no
    // file, unlike a cancel, which keeps what was finished.
    EXPECT_EQ(14, extractor->ExtractGroups({8}, nullptr));

    EXPECT_FALSE(PathExists(target_ + L"a\\one.txt"));
    EXPECT_FALSE(PathExists(target_ + L"b"));
    EXPECT_FALSE(PathExists(target_ + L"c")) << "the third archive was prepared";
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(extractor->GetEntry(i).extracted) << i;
    EXPECT_EQ(0, library_.GetUseCount());
    EXPECT_FALSE(library_.IsLoaded());
    // The size is all or nothing: one unreadable archive gives -1, not the sum of the other two.
    EXPECT_EQ(-1, extractor->GetArchivesContentSize({1, 2, 3}, true));
}

TEST_F(DecoderArchiveExtractionTest, CancelDuringTheSecondArchiveKeepsOnlyTheFirst) {
    auto extractor = Open({DecoderEntry(),
                           {L"a\\one.zip", 8, kFilesArchiveKind, StoredZip({{"one.txt", "1"}}), false},
                           {L"b\\two.zip", 8, kFilesArchiveKind, StoredZip({{"two.txt", "2"}}), false},
                           {L"c\\three.zip", 8, kFilesArchiveKind, StoredZip({{"three.txt", "3"}}), false}});
    CancelOnSecondItem progress;
    ExtractionCallbacks callbacks;
    callbacks.progress = &progress;

    EXPECT_EQ(15, extractor->ExtractGroups({8}, &callbacks));

    EXPECT_TRUE(extractor->GetEntry(1).extracted);
    EXPECT_FALSE(extractor->GetEntry(2).extracted);
    EXPECT_FALSE(extractor->GetEntry(3).extracted);
    EXPECT_EQ("1", Read(L"a\\one.txt"));
    EXPECT_FALSE(PathExists(target_ + L"c\\three.txt"));
    // Only the first archive reaches its finish; the cancelled one must not be reported as done.
    EXPECT_EQ(1u, progress.CallsStartingWith("Finish").size());
    EXPECT_EQ(0, library_.GetUseCount());
}

TEST_F(DecoderArchiveExtractionTest, PasswordProtectedPackage) {
    const std::vector<uint8_t> aes = ReadWholeFile(DecoderFixture(L"tree-aes256.zip"));
    ASSERT_FALSE(aes.empty());
    const struct {
        const wchar_t* password;
        // The password is compared with regard to case, and an empty one is refused with the same
        // result as a wrong one.
        int result;
    } cases[] = {{L"SECRET", 0}, {L"secret", 14}, {L"", 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.password));
        auto extractor = Open({DecoderEntry(), {L"pkg\\package.zip", 3, kPackageArchiveKind, aes, true}}, 0x1008);
        extractor->SetPassword(c.password);
        EXPECT_EQ(c.result, extractor->ExtractGroups({3}, nullptr));
        EXPECT_EQ(c.result == 0, extractor->GetEntry(1).extracted);
        if (c.result == 0) {
            EXPECT_EQ(ReadWholeFile(DecoderFixture(L"tree\\text\\words.txt")),
                      ReadWholeFile(target_ + L"pkg\\text\\words.txt"));
        } else {
            EXPECT_FALSE(PathExists(target_ + L"pkg\\text\\words.txt"));
        }
        EXPECT_EQ(0, library_.GetUseCount());
        // Every round uses the same target folder. The first one writes words.txt and the next
        // expects it to be absent, so letting the extractor go also has to clear away what it
        // extracted.
        extractor.reset();
    }
}

TEST_F(DecoderArchiveExtractionTest, ContentSizeSumsTheArchivesAndReleasesTheLibrary) {
    auto extractor = Open({DecoderEntry(),
                           {L"a\\one.zip", 8, kFilesArchiveKind, StoredZip({{"one.txt", "12345"}}), false},
                           {L"b\\two.zip", 8, kFilesArchiveKind, StoredZip({{"x/two.txt", "123"}, {"y", "1"}}), true}});
    // Counts the unpacked contents over both archives: 5 for "12345", then 3 and 1 from the
    // second, which makes 9.
    EXPECT_EQ(9, extractor->GetArchivesContentSize({1, 2}, true));
    EXPECT_EQ(0, library_.GetUseCount());
    EXPECT_FALSE(library_.IsLoaded());
    EXPECT_FALSE(PathExists(target_ + L"a")) << "a size query extracts nothing";
}

// The library that is loaded is always the copy this run wrote.
TEST_F(DecoderArchiveExtractionTest, NoDecoderOrNotItsCopyGives11) {
    const std::vector<uint8_t> foreign = Bytes("MZ not the payload's decoder");
    const TestPayloadEntry archive{L"a\\one.zip", 8, kFilesArchiveKind, StoredZip({{"one.txt", "1"}}), false};
    const TestPayloadEntry plain{L"plain.txt", 8, 11, Bytes("plain"), false};
    {
        SCOPED_TRACE("no decoder entry");
        auto extractor = Open({archive, plain});
        // The first list takes plain entries and the second archives. Entry 0 is the archive here,
        // so only this call needs the decoder.
        EXPECT_EQ(11, extractor->ExtractArchives({}, {0}, nullptr, true));
        EXPECT_EQ(0, extractor->ExtractArchives({1}, {}, nullptr, true)) << "plain entries need no decoder";
        EXPECT_EQ("plain", Read(L"plain.txt"));
    }
    {
        SCOPED_TRACE("a file held open by someone else lies where the copy goes");
        ASSERT_TRUE(WriteWholeFile(target_ + L"decoder.dll", foreign));
        // Sharing is limited to reading, so while this handle is open the file can be neither
        // overwritten nor deleted and the decoder cannot be written in its place.
        ScopedHandle holder(CreateFileW((target_ + L"decoder.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
        auto extractor = Open({DecoderEntry(), archive});
        EXPECT_EQ(11, extractor->ExtractGroups({8}, nullptr));
        EXPECT_EQ(-1, extractor->GetArchivesContentSize({1}, true));
        EXPECT_FALSE(library_.IsLoaded());
        EXPECT_FALSE(PathExists(target_ + L"a\\one.txt"));
        extractor.reset();
        holder.Close();
        EXPECT_EQ(foreign, ReadWholeFile(target_ + L"decoder.dll")) << "a file the run did not write was touched";
        // Makes room for the next block, which needs to write its own copy at this path.
        DeleteFileW((target_ + L"decoder.dll").c_str());
    }
    {
        SCOPED_TRACE("the copy was replaced after it was written");
        auto extractor = Open({DecoderEntry(), archive});
        // This first use writes the copy and proves that it works. The library is unloaded
        // afterwards, which is what allows the file to be overwritten on the next line.
        EXPECT_EQ(1, extractor->GetArchivesContentSize({1}, true));
        ASSERT_TRUE(WriteWholeFile(target_ + L"decoder.dll", foreign));
        // The copy already written is not taken on faith: its changed content has to be noticed
        // before loading, so the result is 11 and no module is loaded.
        EXPECT_EQ(11, extractor->ExtractGroups({8}, nullptr));
        EXPECT_FALSE(library_.IsLoaded());
    }
}

}  // namespace
