// Extraction through the built decoder.dll: trees made by real encoders come
// out byte for byte, with the progress, offset, filter and context rules the
// setup relies on.
#include "tests/decoder/DecoderHarness.h"
#include "tests/decoder/DecoderTestDoubles.h"
#include "tests/decoder/FileHelpers.h"
#include "tests/decoder/ZipBuilder.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr int kSucceeded = static_cast<int>(DecoderExtractResult::kSucceeded);
constexpr int kFailed = static_cast<int>(DecoderExtractResult::kFailed);
constexpr int kAccepted = static_cast<int>(DecoderInitResult::kAccepted);

std::wstring Tree() { return FixturePath(L"tree"); }

// Adds up the sizes by reading each file, which gives the tests a figure to hold against the
// decoder's own total. Paths that end in a backslash are folders and count neither as bytes nor as
// files.
uint64_t TreeBytes(const std::wstring& root, size_t* files = nullptr) {
    uint64_t total = 0;
    size_t count = 0;
    for (const auto& path : ListTree(root)) {
        if (path.back() == L'\\')
            continue;
        total += ReadWholeFile(root + L"\\" + path).size();
        ++count;
    }
    if (files)
        *files = count;
    return total;
}

// Gives each test the loaded decoder entry points. The ASSERT in SetUp keeps a test body from
// running when the library is missing, so no test calls through an empty pointer.
class DecoderExtraction : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(api_.Loaded()) << "decoder.dll or one of its entry points is missing"; }
    DecoderApi api_;
};

// Runs the same tree, packed by several encoders, through init and extract, and holds the result
// against the unpacked fixture. The progress reports are checked in the same pass.
TEST_F(DecoderExtraction, TreesFromRealEncodersComeOutByteIdentical) {
    struct Case {
        const wchar_t* archive;
        const wchar_t* password;
    } cases[] = {
        {L"tree-deflate.zip", nullptr},   // Info-ZIP: deflate, stored where deflate does not pay
        {L"tree-stored.zip", nullptr},    // Info-ZIP: stored only
        {L"tree-7z.zip", nullptr},        // 7-Zip's own deflate encoder
        {L"tree-aes256.zip", L"SECRET"},  // WinZip AES-256
        {L"tree-aes128.zip", L"SECRET"},  // WinZip AES-128
    };
    size_t files = 0;
    const uint64_t total = TreeBytes(Tree(), &files);
    // Guards against a missing or nearly empty fixture tree, with which the comparisons below
    // would prove little.
    ASSERT_GT(files, 5u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        ScratchFolder target;
        DecoderRun run(api_, FixturePath(c.archive));
        ASSERT_TRUE(run.FileOpened());
        ASSERT_EQ(kAccepted, run.Init(target.Path(), c.password));
        // The total is known from the member list after init, before anything is unpacked.
        EXPECT_EQ(total, run.Total());

        RecordingProgress progress;
        // Would refuse if it were asked, so a needless question would also show up as a failed
        // extraction.
        AnsweringSpaceCheck space(false);
        ASSERT_EQ(kSucceeded, run.Extract(&progress, &space));
        // An empty list means no differences; comparing lists rather than a flag prints the
        // differing paths on failure.
        EXPECT_EQ(std::vector<std::wstring>(), TreeDifferences(Tree(), target.Path()));

        // There is room, so the space check is never asked.
        EXPECT_TRUE(space.sizes.empty());
        // One item for the archive; updates count the whole archive and never go back.
        EXPECT_EQ(std::vector<uint64_t>{total}, progress.items);
        // An ASSERT, because back() below must not run on an empty list.
        ASSERT_FALSE(progress.updates.empty());
        for (size_t i = 1; i < progress.updates.size(); ++i)
            EXPECT_LE(progress.updates[i - 1], progress.updates[i]) << "update " << i;
        EXPECT_EQ(total, progress.updates.back());
        // Only a lower limit of one query per file; how many more there are is left open.
        EXPECT_GE(static_cast<size_t>(progress.cancelQueries), files);
        // The caller reports the archive; a report per member would close the item.
        EXPECT_TRUE(progress.files.empty());
        EXPECT_EQ(0, progress.otherCalls);
    }
}

// The expected name holds two letters outside ASCII, so a name read in the wrong code page would
// put the file elsewhere and the read would not give the text.
TEST_F(DecoderExtraction, UnicodeNamesFlaggedByTheEncoderAreKept) {
    ScratchFolder target;
    DecoderRun run(api_, FixturePath(L"unicode-7z.zip"));
    ASSERT_EQ(kAccepted, run.Init(target.Path()));
    ASSERT_EQ(kSucceeded, run.Extract());
    EXPECT_EQ("unicode name\n", ReadWholeFile(target.File(L"\u00dcmlaut \u00f1ame.txt")));
}

// The archive as a payload entry: inside a larger file, optionally with its
// first 512 bytes stored inverted and restored through the context's filter.
TEST_F(DecoderExtraction, ArchiveInsideALargerFileWithAndWithoutTheInvertedHead) {
    ZipBuilder tiny;
    tiny.Add("t.txt", "tiny archive, inverted from end to end");
    const std::string small = tiny.Build();
    ASSERT_LT(small.size(), 512u);
    const std::string large = ReadWholeFile(FixturePath(L"tree-deflate.zip"));
    // Together with the check above this puts one archive on each side of the 512-byte head: one
    // wholly inverted, one with an untouched rest.
    ASSERT_GT(large.size(), 512u);

    struct Case {
        const char* label;
        const std::string* archive;
        bool inverted;
        size_t prefix;
    } cases[] = {
        {"plain at offset", &large, false, 4097},
        {"inverted at offset", &large, true, 4097},
        {"inverted at the file start", &large, true, 0},
        // Shorter than the inverted head: the end record and the central
        // directory themselves must go through the filter.
        {"tiny, inverted throughout", &small, true, 333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder work;
        std::string stored = c.inverted ? InvertHead(*c.archive) : *c.archive;
        // The archive is followed by 74 foreign bytes, so its end is not the end of the file. The
        // decoder has to go by the offset and size given to it: with a prefix of 4097, position 0
        // of the archive is byte 4097 of the file.
        std::string file = std::string(c.prefix, 'M') + stored + std::string(74, 'F');
        ASSERT_TRUE(WriteWholeFile(work.File(L"setup.exe"), file));

        std::wstring out = work.File(L"out");
        HeadInversionFilter filter;
        DecoderRun run(api_, work.File(L"setup.exe"), c.prefix, c.archive->size());
        // The filter is passed only for inverted cases; the plain case shows that the context also
        // works without one.
        ASSERT_EQ(kAccepted, run.Init(out, nullptr, c.inverted ? &filter : nullptr));
        ASSERT_EQ(kSucceeded, run.Extract());
        // The pointers tell which of the two archives the case uses, and so which content to
        // expect.
        if (c.archive == &large) {
            EXPECT_EQ(std::vector<std::wstring>(), TreeDifferences(Tree(), out));
        } else {
            EXPECT_EQ("tiny archive, inverted from end to end", ReadWholeFile(out + L"\\t.txt"));
        }
        if (c.inverted) {
            // Shows that the filter was really called and the archive did not just happen to be
            // readable.
            EXPECT_GT(filter.filterCalls, 0);
        }
    }
}

// The counterpart of the test above: the same inversion with no filter in the context must end in
// a failure, not in garbage files reported as a success.
TEST_F(DecoderExtraction, AnInvertedHeadWithoutTheFilterIsNotExtracted) {
    ScratchFolder work;
    ASSERT_TRUE(WriteWholeFile(work.File(L"a.zip"), InvertHead(ReadWholeFile(FixturePath(L"tree-deflate.zip")))));
    DecoderRun run(api_, work.File(L"a.zip"));
    // The end of the archive is intact, so the member list still reads; the
    // first members' headers do not.
    ASSERT_EQ(kAccepted, run.Init(work.File(L"out")));
    EXPECT_EQ(kFailed, run.Extract());
}

// Checks that the decoder keeps its state per context. An encrypted and a plain archive are both
// initialised first and then extracted at the same time, so state shared between them would mix up
// keys, totals or targets.
TEST_F(DecoderExtraction, TwoContextsWorkAtOnceOnTwoThreads) {
    ZipBuilder builder;
    builder.Add("only.txt", std::string(200000, 'q'), true);
    ScratchFolder work;
    ASSERT_TRUE(WriteWholeFile(work.File(L"small.zip"), builder.Build()));

    DecoderRun first(api_, FixturePath(L"tree-aes256.zip"));
    DecoderRun second(api_, work.File(L"small.zip"));
    ASSERT_EQ(kAccepted, first.Init(work.File(L"one"), L"SECRET"));
    ASSERT_EQ(kAccepted, second.Init(work.File(L"two")));
    EXPECT_EQ(TreeBytes(Tree()), first.Total());
    EXPECT_EQ(200000u, second.Total());

    // Each thread writes only its own variable, and both are read after the joins, so no lock is
    // needed.
    int firstResult = -1, secondResult = -1;
    std::thread a([&] { firstResult = first.Extract(); });
    std::thread b([&] { secondResult = second.Extract(); });
    a.join();
    b.join();
    EXPECT_EQ(kSucceeded, firstResult);
    EXPECT_EQ(kSucceeded, secondResult);
    EXPECT_EQ(std::vector<std::wstring>(), TreeDifferences(Tree(), work.File(L"one")));
    EXPECT_EQ(std::string(200000, 'q'), ReadWholeFile(work.File(L"two\\only.txt")));
}

// Covers the end of a context's life: ending clears the state, may be repeated, and leaves the
// archive handle to the caller who opened it.
TEST_F(DecoderExtraction, EndExtractionTwiceAndTheCallersHandleStaysOpen) {
    ScratchFolder target;
    DecoderRun run(api_, FixturePath(L"tree-stored.zip"));
    ASSERT_EQ(kAccepted, run.Init(target.Path()));
    EXPECT_NE(nullptr, run.Context().decoderState);
    run.End();
    EXPECT_EQ(nullptr, run.Context().decoderState);
    run.End();
    // An ended context answers with a total of 0 and a failed extraction rather than working on
    // state that is gone.
    EXPECT_EQ(0u, run.Total());
    EXPECT_EQ(kFailed, run.Extract());

    LARGE_INTEGER size;
    // The size query and the one-byte read both need a live handle, so they fail if the decoder
    // closed it.
    EXPECT_TRUE(GetFileSizeEx(run.Context().archiveFile, &size));
    char byte = 0;
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(run.Context().archiveFile, &byte, 1, &got, nullptr));
    EXPECT_EQ(1u, got);

    // Neither a context that was never initialised nor a null pointer may crash the call; there is
    // no result to check beyond its return.
    DecoderContext zeroed{};
    api_.EndExtraction(&zeroed);
    api_.EndExtraction(nullptr);
}

// A caller may initialise with no target just to learn the unpacked size; only the extraction
// itself needs a folder.
TEST_F(DecoderExtraction, AnEmptyTargetAnswersSizeQueriesButExtractsNothing) {
    DecoderRun run(api_, FixturePath(L"tree-7z.zip"));
    ASSERT_EQ(kAccepted, run.Init(L""));
    EXPECT_EQ(TreeBytes(Tree()), run.Total());
    EXPECT_EQ(kFailed, run.Extract());
}

// Four folders of 60 characters below a target of 100 make a path that Windows refuses in its
// plain form, so the decoder has to cope with it whether or not the caller used the "\\?\" form.
TEST_F(DecoderExtraction, PathsPastMaxPathWorkForPlainAndLongFormTargets) {
    const std::string part(60, 'p');
    const std::string name = part + "/" + part + "/" + part + "/" + part + "/leaf.txt";
    ZipBuilder builder;
    builder.Add(name, "deep", true);
    ScratchFolder work;
    ASSERT_TRUE(WriteWholeFile(work.File(L"deep.zip"), builder.Build()));

    for (bool longForm : {false, true}) {
        SCOPED_TRACE(longForm ? "\\\\?\\ target" : "plain target");
        std::wstring target = work.File(longForm ? L"long" : L"plain") + L"\\" + std::wstring(100, L't');
        if (longForm)
            target = L"\\\\?\\" + target;
        DecoderRun run(api_, work.File(L"deep.zip"));
        ASSERT_EQ(kAccepted, run.Init(target));
        ASSERT_EQ(kSucceeded, run.Extract());
        std::wstring wide(part.begin(), part.end());
        std::wstring file = target + L"\\" + wide + L"\\" + wide + L"\\" + wide + L"\\" + wide + L"\\leaf.txt";
        // The test's own read needs the long form too; with a plain target the prefix is added
        // here, otherwise the target already has it.
        if (!longForm)
            file = L"\\\\?\\" + file;
        // Proves the case is what it claims: the parts below the scratch folder alone come to 100
        // + 4 * 61 + 9 = 353 characters, against a MAX_PATH of 260.
        EXPECT_GT(file.size(), static_cast<size_t>(MAX_PATH));
        EXPECT_EQ("deep", ReadWholeFile(file));
        RemoveLongTree(target);
    }
}

}  // namespace
