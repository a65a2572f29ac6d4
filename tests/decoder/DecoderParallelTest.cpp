// Members decoded on several threads: the files, the progress calls, the
// failures and the cancels are those of one thread decoding member after
// member, whatever the number of processors.
#include "stubs/setup/decoder/WorkerCount.h"
#include "tests/decoder/DecoderHarness.h"
#include "tests/decoder/DecoderTestDoubles.h"
#include "tests/decoder/FileHelpers.h"
#include "tests/decoder/ZipBuilder.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <random>

namespace {

constexpr int kSucceeded = static_cast<int>(DecoderExtractResult::kSucceeded);
constexpr int kFailed = static_cast<int>(DecoderExtractResult::kFailed);
constexpr int kCancelled = static_cast<int>(DecoderExtractResult::kCancelled);
constexpr int kAccepted = static_cast<int>(DecoderInitResult::kAccepted);

// Half noise, half text: deflate has work to do and cannot skip it.
std::string MixedData(size_t size, unsigned seed) {
    // The fixed seed gives the same bytes on each call, so a test can compare decoded output with
    // data it made earlier.
    std::mt19937 random(seed);
    std::string data;
    data.reserve(size);
    while (data.size() < size / 2)
        data.push_back(static_cast<char>(random()));
    const std::string words[] = {"payload ", "member ", "archive ", "setup\r\n"};
    while (data.size() < size)
        data += words[random() % 4];
    // The last word can run past the requested size by a few bytes, so the surplus is cut. For
    // size 100 there are 50 noise bytes, then whole words until at least 100, then the cut.
    data.resize(size);
    return data;
}

// Runs the test process on the first count processors (0: all it had) and
// restores the mask at the end of the scope.
class ProcessorLimit {
public:
    // Builds the new mask from the lowest processors the process already had, as a mask with
    // others would be refused. With an original mask of binary 1110 and count 2, bit 1 is skipped
    // and bits 2 and 4 are taken, giving 0110.
    explicit ProcessorLimit(unsigned count) {
        DWORD_PTR system = 0;
        GetProcessAffinityMask(GetCurrentProcess(), &original_, &system);
        DWORD_PTR mask = original_;
        if (count) {
            mask = 0;
            // The loop also ends when the bit is shifted out at the top, so asking for more
            // processors than there are yields all of them.
            for (DWORD_PTR bit = 1; bit && count; bit <<= 1)
                if (original_ & bit) {
                    mask |= bit;
                    --count;
                }
        }
        applied_ = SetProcessAffinityMask(GetCurrentProcess(), mask) != FALSE;
    }
    ~ProcessorLimit() { SetProcessAffinityMask(GetCurrentProcess(), original_); }
    bool Applied() const { return applied_; }

private:
    DWORD_PTR original_ = 0;
    bool applied_ = false;
};

struct Member {
    std::string name;
    std::string data;
};

// Shared steps for the extraction tests: build an archive, plant old files in a target, extract,
// then describe what each member's target holds. A library that did not load fails SetUp, and the
// test body is then not run.
class DecoderParallel : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(api_.Loaded()); }

    // Eight members of 300 KB, deflated: m1.bin to m8.bin.
    static std::vector<Member> EightMembers() {
        // Each member gets its own seed, so data that ended up under another member's name would
        // not compare equal.
        std::vector<Member> members;
        for (int i = 1; i <= 8; ++i)
            members.push_back({"m" + std::to_string(i) + ".bin", MixedData(300000, i)});
        return members;
    }

    // The optional edit runs after a member is added and before the archive is built, so it can
    // overwrite the values the builder would otherwise use. It receives the zero-based index: 3
    // means m4.bin.
    std::wstring WriteArchive(const std::vector<Member>& members, void (*edit)(size_t, ZipMember&) = nullptr) {
        ZipBuilder builder;
        for (size_t i = 0; i < members.size(); ++i) {
            ZipMember& m = builder.Add(members[i].name, members[i].data, true);
            if (edit)
                edit(i, m);
        }
        // The running number keeps several archives of one test apart in the same work folder.
        std::wstring path = work_.File(L"archive" + std::to_wstring(++archives_) + L".zip");
        EXPECT_TRUE(WriteWholeFile(path, builder.Build()));
        return path;
    }

    // Puts "old" at every member's target, to tell members moved in from
    // members left alone.
    static void PlantOldFiles(const ScratchFolder& target, const std::vector<Member>& members) {
        for (const Member& m : members)
            ASSERT_TRUE(WriteWholeFile(target.File(std::wstring(m.name.begin(), m.name.end())), "old"));
    }

    // "new" for each member whose decoded data is in place, "old" for each
    // one left alone, "?" otherwise.
    static std::string States(const ScratchFolder& target, const std::vector<Member>& members) {
        std::string out;
        for (const Member& m : members) {
            std::string bytes = ReadWholeFile(target.File(std::wstring(m.name.begin(), m.name.end())));
            // The decoded data is compared first. A missing file reads as an empty string and so
            // shows as "?", as does a partly written one.
            out += bytes == m.data ? "new " : bytes == "old" ? "old " : "? ";
        }
        return out;
    }

    // Collects the paths below root that contain ".~tw". The tests expect none after a failed or
    // cancelled extraction.
    static std::vector<std::wstring> Leftovers(const std::wstring& root) {
        std::vector<std::wstring> out;
        for (const auto& path : ListTree(root))
            if (path.find(L".~tw") != std::wstring::npos)
                out.push_back(path);
        return out;
    }

    DecoderApi api_;
    ScratchFolder work_;
    int archives_ = 0;
};

// Checks each limit on the worker count by itself: processors, the upper cap, members and memory.
// Zero processors or zero members still give one worker. With four processors, memory equal to
// four worker buffers gives one worker, while 1 GB gives four.
TEST(WorkerCount, FollowsProcessorsMembersAndMemory) {
    const uint64_t plenty = 1ull << 32;
    struct Case {
        unsigned processors;
        size_t members;
        uint64_t memory;
        unsigned expected;
    } cases[] = {
        {1, 100, plenty, 1},
        {2, 100, plenty, 2},
        {15, 100, plenty, kMaxWorkers},
        {15, 3, plenty, 3},
        {15, 1, plenty, 1},
        {15, 0, plenty, 1},
        {0, 100, plenty, 1},
        {4, 100, 4 * kWorkerBufferBytes, 1},
        {4, 100, 1024ull * 1024 * 1024, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processors << " processors, " << c.members << " members, " << c.memory
                                        << " bytes");
        EXPECT_EQ(c.expected, ChooseWorkerCount(c.processors, c.members, c.memory));
    }
}

// Extracts one archive under three processor limits and compares each result with a plain folder
// tree written beside it. The progress calls are checked too, as they must not depend on how the
// threads were scheduled.
TEST_F(DecoderParallel, ManyMembersComeOutTheSameOnOneTwoAndAllProcessors) {
    // 50 small members in folders, then 3 large ones, one of them stored.
    ZipBuilder builder;
    ScratchFolder expected;
    uint64_t total = 0;
    // Puts the same data into the archive and into the expected tree, and adds its size to the
    // total that progress must report. The archive name uses forward slashes, so they are turned
    // into backslashes for the file on disk.
    auto add = [&](const std::string& name, const std::string& data, bool deflate) {
        builder.Add(name, data, deflate);
        std::wstring wide(name.begin(), name.end());
        for (wchar_t& c : wide)
            if (c == L'/')
                c = L'\\';
        size_t slash = wide.rfind(L'\\');
        // Runs for each member in a folder; when the folder already exists the call fails without
        // harm, so its result is not looked at.
        if (slash != std::wstring::npos)
            CreateDirectoryW(expected.File(wide.substr(0, slash)).c_str(), nullptr);
        ASSERT_TRUE(WriteWholeFile(expected.File(wide), data));
        total += data.size();
    };
    builder.AddFolder("small/");
    CreateDirectoryW(expected.File(L"small").c_str(), nullptr);
    // Sizes grow from 100 to 48,953 bytes, and members whose index divides by three are added
    // without deflate, so both kinds are mixed among the small files.
    for (int i = 0; i < 50; ++i)
        add("small/s" + std::to_string(i) + ".txt", MixedData(100 + 997 * i, 100 + i), i % 3 != 0);
    add("large1.bin", MixedData(3000000, 1), true);
    add("large2.bin", MixedData(2500000, 2), false);
    add("large3.bin", MixedData(3500000, 3), true);
    const std::wstring archive = work_.File(L"many.zip");
    ASSERT_TRUE(WriteWholeFile(archive, builder.Build()));

    std::vector<uint64_t> serialUpdates;
    // The order matters: the pass with two processors records the updates that the last pass, with
    // all processors, is compared with.
    for (unsigned processors : {1u, 2u, 0u}) {
        SCOPED_TRACE(testing::Message() << processors << " processors (0: all)");
        ProcessorLimit limit(processors);
        ASSERT_TRUE(limit.Applied());
        if (processors)
            EXPECT_EQ(processors, ProcessorsOfThisProcess());
        // A new target for each pass, so that files from an earlier pass cannot hide a missing
        // one.
        ScratchFolder target;
        DecoderRun run(api_, archive);
        ASSERT_EQ(kAccepted, run.Init(target.Path()));
        RecordingProgress progress;
        ASSERT_EQ(kSucceeded, run.Extract(&progress));
        EXPECT_EQ(std::vector<std::wstring>(), TreeDifferences(expected.Path(), target.Path()));
        // One BeginItem call for the whole archive, carrying the sum of all member sizes, and not
        // one call per member.
        EXPECT_EQ(std::vector<uint64_t>{total}, progress.items);
        ASSERT_FALSE(progress.updates.empty());
        EXPECT_EQ(total, progress.updates.back());
        // Updates carry a running total, so they may repeat a value but never fall, even when a
        // later member is decoded first.
        EXPECT_TRUE(std::is_sorted(progress.updates.begin(), progress.updates.end()));
        // Members that end early are reported in their turn: the updates are
        // those of one thread decoding member after member, however the
        // threads raced. (A lone worker hands its writes to a writing thread,
        // which reports per buffer instead.)
        if (processors == 2)
            serialUpdates = progress.updates;
        else if (processors == 0)
            EXPECT_EQ(serialUpdates, progress.updates);
    }
}

// Damages the fourth of eight members in three ways. Those before it must be in place and those
// after it untouched, even if another thread had already decoded them, so the states read three
// "new" and five "old".
TEST_F(DecoderParallel, ADamagedMemberInTheMiddleEndsTheExtractionInItsTurn) {
    const std::vector<Member> members = EightMembers();
    struct Case {
        const char* label;
        void (*edit)(size_t, ZipMember&);
    } cases[] = {
        {"wrong CRC", [](size_t i, ZipMember& m) { if (i == 3) m.crc = 0x12345678; }},
        {"deflate stream cut short", [](size_t i, ZipMember& m) { if (i == 3) m.compressedSize = 4000; }},
        {"decoded size too small", [](size_t i, ZipMember& m) { if (i == 3) m.uncompressedSize = 1000; }},
    };
    for (const Case& c : cases) {
        const std::wstring archive = WriteArchive(members, c.edit);
        for (unsigned processors : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << c.label << ", " << processors << " processors (0: all)");
            ProcessorLimit limit(processors);
            ScratchFolder target;
            PlantOldFiles(target, members);
            DecoderRun run(api_, archive);
            ASSERT_EQ(kAccepted, run.Init(target.Path()));
            RecordingProgress progress;
            EXPECT_EQ(kFailed, run.Extract(&progress));
            EXPECT_EQ("new new new old old old old old ", States(target, members));
            EXPECT_EQ(std::vector<std::wstring>(), Leftovers(target.Path()));
            ASSERT_FALSE(progress.updates.empty());
            // Three whole members make 900,000 bytes, and the damaged one may add at most its own
            // 300,000 before it fails. A value above 1,200,000 would mean that later members had
            // been reported.
            EXPECT_LE(progress.updates.back(), 3 * 300000u + 300000u);
        }
    }
}

// Asks for a cancel at the first update past the first two members.
class CancelAfter : public RecordingProgress {
public:
    explicit CancelAfter(uint64_t bytes) : bytes_(bytes) {}
    bool Update(uint64_t done) override {
        RecordingProgress::Update(done);
        // Once set, the flag stays set, so Update and IsCancelled keep giving the same answer. The
        // comparison is strict: with a limit of 600,000, an update of exactly 600,000 does not
        // cancel yet.
        cancelled_ = cancelled_ || done > bytes_;
        return cancelled_;
    }
    bool IsCancelled() override {
        RecordingProgress::IsCancelled();
        return cancelled_;
    }

private:
    uint64_t bytes_;
    bool cancelled_ = false;
};

TEST_F(DecoderParallel, ACancelDuringTheThirdOfEightMembersKeepsTheFirstTwo) {
    const std::vector<Member> members = EightMembers();
    const std::wstring archive = WriteArchive(members);
    for (unsigned processors : {1u, 0u}) {
        SCOPED_TRACE(testing::Message() << processors << " processors (0: all)");
        ProcessorLimit limit(processors);
        ScratchFolder target;
        PlantOldFiles(target, members);
        DecoderRun run(api_, archive);
        ASSERT_EQ(kAccepted, run.Init(target.Path()));
        // 600,000 bytes is the end of the second member, so the first update above it belongs to
        // the third.
        CancelAfter progress(2 * 300000);
        EXPECT_EQ(kCancelled, run.Extract(&progress));
        EXPECT_EQ("new new old old old old old old ", States(target, members));
        EXPECT_EQ(std::vector<std::wstring>(), Leftovers(target.Path()));
        // Nothing is reported after the cancel.
        ASSERT_FALSE(progress.updates.empty());
        // The last update lies between 600,000 and 900,000: it is the one that asked for the
        // cancel, and it came before the third member was complete.
        EXPECT_GT(progress.updates.back(), 2 * 300000u);
        EXPECT_LT(progress.updates.back(), 3 * 300000u);
    }
}

// Holds every read of the extraction until a cancel is asked for, and times
// how long the extraction went without asking once the read was held.
class StallingFilter : public IByteFilter {
public:
    // A manual-reset event that starts unset: once Release sets it, it stays set, so all waiting
    // reads and all later ones go on.
    StallingFilter() : release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    virtual ~StallingFilter() { CloseHandle(release_); }
    void Filter(uint8_t*, uint32_t) override {
        if (!armed)
            return;
        // The time is stored before the wait begins, as Release takes a value of zero to mean that
        // no read is being held.
        stalledAt_.store(GetTickCount());
        // A bound, so that a decoder that never asks fails instead of hanging.
        WaitForSingleObject(release_, 5000);
    }
    void SetPosition(uint32_t) override {}
    void ResetPosition() override {}
    // Releases a stalled read and returns the milliseconds since it stalled;
    // -1 (nothing released) while no read has stalled yet.
    long Release() {
        DWORD at = stalledAt_.load();
        if (!at)
            return -1;
        SetEvent(release_);
        // Unsigned subtraction gives the right span even if the tick counter wraps between the two
        // readings.
        return static_cast<long>(GetTickCount() - at);
    }
    std::atomic<bool> armed{false};

private:
    HANDLE release_;
    std::atomic<DWORD> stalledAt_{0};
};

// Turns the cancel question into the measurement. While no read is held, Release returns -1 and
// the answer is no. The first question after a stall releases the read, keeps the elapsed time and
// answers yes, as do all later ones.
class CancelWhenStalled : public RecordingProgress {
public:
    explicit CancelWhenStalled(StallingFilter& filter) : filter_(filter) {}
    bool IsCancelled() override {
        RecordingProgress::IsCancelled();
        if (waited < 0)
            waited = filter_.Release();
        return waited >= 0;
    }
    long waited = -1;

private:
    StallingFilter& filter_;
};

// Holds a read inside the filter and checks that the decoder still asks about a cancel within 100
// ms. The filter's own wait lasts up to 5 seconds, so a decoder that asked only after the read
// returned would miss that limit.
TEST_F(DecoderParallel, AStalledMemberStillSeesACancelInTime) {
    const std::vector<Member> members = EightMembers();
    const std::wstring archive = WriteArchive(members);
    ScratchFolder target;
    DecoderRun run(api_, archive);
    StallingFilter filter;
    ASSERT_EQ(kAccepted, run.Init(target.Path(), nullptr, &filter));
    // Armed only after Init, so that a filter call made during Init would not be held; nobody
    // could release it there.
    filter.armed = true;
    CancelWhenStalled progress(filter);
    EXPECT_EQ(kCancelled, run.Extract(&progress));
    EXPECT_GE(progress.waited, 0) << "the cancel was asked before any read stalled";
    EXPECT_LT(progress.waited, 100) << "ms from the stalled read to the cancel question";
    // No member was finished, so the target must hold nothing at all, neither files nor folders.
    EXPECT_EQ(std::vector<std::wstring>(), ListTree(target.Path()));
}

// Blocks the target of the third member in two ways and expects the same outcome as for damaged
// data: earlier members in place, later ones left alone.
TEST_F(DecoderParallel, AMemberThatCannotBeWrittenFailsInItsTurn) {
    std::vector<Member> members = EightMembers();
    members[2].name = "sub/m3.bin";
    const std::wstring archive = WriteArchive(members);
    struct Case {
        const char* label;
        void (*block)(const ScratchFolder&);
    } cases[] = {
        // MoveFileEx will not replace a folder with a file.
        {"a folder stands at the target",
         [](const ScratchFolder& t) {
             CreateDirectoryW(t.File(L"sub").c_str(), nullptr);
             CreateDirectoryW(t.File(L"sub\\m3.bin").c_str(), nullptr);
         }},
        {"a file stands at the folder", [](const ScratchFolder& t) { WriteWholeFile(t.File(L"sub"), "file"); }},
    };
    for (const Case& c : cases) {
        for (unsigned processors : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << c.label << ", " << processors << " processors (0: all)");
            ProcessorLimit limit(processors);
            ScratchFolder target;
            // The obstacle has to be there before extraction, and it takes the place where the old
            // file of the third member would go.
            c.block(target);
            std::vector<Member> planted = members;
            // The blocked member is left out of planting and of the state check, so the result has
            // seven entries: two "new" for m1 and m2, then five "old" for m4 to m8.
            planted.erase(planted.begin() + 2);
            PlantOldFiles(target, planted);
            DecoderRun run(api_, archive);
            ASSERT_EQ(kAccepted, run.Init(target.Path()));
            // Run without a progress object, so the failure has to show in the return value alone.
            EXPECT_EQ(kFailed, run.Extract());
            EXPECT_EQ("new new old old old old old ", States(target, planted));
            EXPECT_EQ(std::vector<std::wstring>(), Leftovers(target.Path()));
        }
    }
}

}  // namespace
