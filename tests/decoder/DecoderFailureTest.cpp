// What the decoder refuses, and what a failed or stopped extraction leaves:
// nothing outside the target, no partial files, no damaged earlier files.
#include "tests/decoder/DecoderHarness.h"
#include "tests/decoder/DecoderTestDoubles.h"
#include "tests/decoder/FileHelpers.h"
#include "tests/decoder/ZipBuilder.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>

namespace {

constexpr int kSucceeded = static_cast<int>(DecoderExtractResult::kSucceeded);
constexpr int kFailed = static_cast<int>(DecoderExtractResult::kFailed);
constexpr int kCancelled = static_cast<int>(DecoderExtractResult::kCancelled);
// Init returns a plain int and the enumeration does not convert by itself, so expected values go
// through this cast.
int Code(DecoderInitResult r) { return static_cast<int>(r); }

// Collects the paths that contain ".~tw", the mark by which these tests recognise a partly written
// file. An empty list after a failure means the decoder cleaned up.
std::vector<std::wstring> Leftovers(const std::wstring& root) {
    std::vector<std::wstring> out;
    for (const auto& path : ListTree(root))
        if (path.find(L".~tw") != std::wstring::npos)
            out.push_back(path);
    return out;
}

// Gives each test a loaded decoder and a scratch folder of its own for the archives it makes.
class DecoderFailure : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(api_.Loaded()); }

    // Writes the archive bytes to the scratch folder and returns the path.
    std::wstring Write(const std::string& bytes, const wchar_t* name = L"a.zip") {
        // Calls that leave out the name share one path, so a test that needs two archives at once
        // must name them.
        std::wstring path = work_.File(name);
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        return path;
    }

    DecoderApi api_;
    ScratchFolder work_;
};

// Separates two kinds of refusal: kNotAnArchive for bytes whose ZIP structure does not hold
// together, kUnsupported for valid ZIP features the decoder does not handle.
TEST_F(DecoderFailure, InitRefusesWhatItCannotDecode) {
    ZipBuilder good;
    good.Add("a.txt", "some text");
    const std::string goodBytes = good.Build();

    // Makes an archive of one member whose record was changed by edit before the bytes are built,
    // so each case differs from a good archive in just the named point.
    auto build = [](auto&& edit) {
        ZipBuilder b;
        edit(b.Add("a.txt", "some text", true));
        return b.Build();
    };
    std::string badCentralOffset = goodBytes;
    // In an end record without a comment the sixth byte from the end is the lowest byte of the
    // central directory offset; flipping 0x40 moves that offset by 64 bytes while the record
    // itself stays readable.
    badCentralOffset[badCentralOffset.size() - 6] ^= 0x40;

    struct Case {
        const char* label;
        std::string bytes;
        DecoderInitResult expected;
    } cases[] = {
        {"empty file", "", DecoderInitResult::kNotAnArchive},
        {"not an archive", std::string(3000, 'x'), DecoderInitResult::kNotAnArchive},
        {"end record cut off", goodBytes.substr(0, goodBytes.size() - 5), DecoderInitResult::kNotAnArchive},
        {"central directory offset wrong", badCentralOffset, DecoderInitResult::kNotAnArchive},
        {"zip64 made by zip -fz", ReadWholeFile(FixturePath(L"zip64.zip")), DecoderInitResult::kUnsupported},
        {"zip64 size marker", build([](ZipMember& m) { m.uncompressedSize = 0xFFFFFFFF; }),
         DecoderInitResult::kUnsupported},
        {"zip64 extra field", build([](ZipMember& m) { m.centralExtra = ExtraField(1, std::string(8, '\0')); }),
         DecoderInitResult::kUnsupported},
        {"traditional PKWARE encryption", build([](ZipMember& m) { m.flags = 1; }), DecoderInitResult::kUnsupported},
        {"AES method without its extra field", build([](ZipMember& m) { m.flags = 1; m.method = 99; }),
         DecoderInitResult::kNotAnArchive},
        {"bzip2 method", build([](ZipMember& m) { m.method = 12; }), DecoderInitResult::kUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DecoderRun run(api_, Write(c.bytes));
        EXPECT_EQ(Code(c.expected), run.Init(work_.File(L"out")));
        // A refused init must leave nothing behind: no state, a total of 0, and an extraction that
        // fails cleanly when called anyway.
        EXPECT_EQ(nullptr, run.Context().decoderState);
        EXPECT_EQ(0u, run.Total());
        EXPECT_EQ(kFailed, run.Extract());
    }

    DecoderContext noFile{};
    // Set explicitly because a zeroed handle is a different value from INVALID_HANDLE_VALUE.
    noFile.archiveFile = INVALID_HANDLE_VALUE;
    EXPECT_EQ(Code(DecoderInitResult::kBadArgument), api_.InitExtraction(&noFile));
    EXPECT_EQ(Code(DecoderInitResult::kBadArgument), api_.InitExtraction(nullptr));
}

// Each case lies about one member in its headers while the data itself was packed correctly. Init
// accepts these archives, since such damage shows only while the member is unpacked.
TEST_F(DecoderFailure, DamagedMembersFailAndLeaveEarlierFilesAlone) {
    // The size cases record 99999 and 100001 for these 100000 bytes, one off in either direction,
    // so a check that is merely close would let them through.
    const std::string text(100000, 'd');
    struct Case {
        const char* label;
        void (*edit)(ZipMember&);
    } cases[] = {
        {"wrong CRC, stored", [](ZipMember& m) { m.deflate = false; m.crc = 0x12345678; }},
        {"wrong CRC, deflated", [](ZipMember& m) { m.crc = 0x12345678; }},
        {"decoded size larger than stored", [](ZipMember& m) { m.uncompressedSize = 99999; }},
        {"decoded size smaller than stored", [](ZipMember& m) { m.uncompressedSize = 100001; }},
        {"deflate stream cut short", [](ZipMember& m) { m.compressedSize = 40; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ZipBuilder builder;
        builder.Add("first.txt", "intact", true);
        // The edit comes after Add has taken the text, so it overrides the recorded values.
        c.edit(builder.Add("b.txt", text, true));
        ScratchFolder target;
        // A file of the same name from before the run; it must survive, so the decoder may replace
        // it only once the new content has proved correct.
        ASSERT_TRUE(WriteWholeFile(target.File(L"b.txt"), "keep me"));

        DecoderRun run(api_, Write(builder.Build()));
        ASSERT_EQ(Code(DecoderInitResult::kAccepted), run.Init(target.Path()));
        EXPECT_EQ(kFailed, run.Extract());
        // This member comes before the damaged one and is complete by then, so it is kept although
        // the run as a whole fails.
        EXPECT_EQ("intact", ReadWholeFile(target.File(L"first.txt")));
        EXPECT_EQ("keep me", ReadWholeFile(target.File(L"b.txt")));
        EXPECT_EQ(std::vector<std::wstring>(), Leftovers(target.Path()));
    }
}

// Covers names that climb out of the target, absolute and drive paths, stream names, device names
// and characters Windows does not allow in a file name.
TEST_F(DecoderFailure, HostileNamesFailTheWholeExtractionBeforeAnythingIsWritten) {
    const char* names[] = {
        "../evil.txt",  "a/../../evil.txt", "..\\evil.txt", "a/../b.txt", "/abs.txt",  "\\abs.txt",
        "//server/share/evil.txt", "C:/evil.txt", "C:evil.txt", "a/b.txt:stream", "a/ .. /evil.txt",
        "NUL", "aux.txt", "a/com1.log", "what?.txt", "tab\there.txt",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ZipBuilder builder;
        // A harmless member placed first: if names were checked one at a time during unpacking,
        // this file would already be on disk when the bad one is met.
        builder.Add("good.txt", "fine");
        builder.Add(name, "evil");
        ScratchFolder parent;
        // Two levels below the scratch folder, so a file that climbs out with ".." still lands
        // under parent, where the listing below finds it.
        std::wstring target = parent.File(L"inner\\target");
        DecoderRun run(api_, Write(builder.Build()));
        // Init accepts the archive; the names are refused only by the extraction.
        ASSERT_EQ(Code(DecoderInitResult::kAccepted), run.Init(target));
        EXPECT_EQ(kFailed, run.Extract());
        // The empty listing also shows that the target folder itself was not created.
        EXPECT_EQ(std::vector<std::wstring>(), ListTree(parent.Path()));
    }
}

// Cancels part of the way through and checks that the files left behind are complete ones.
TEST_F(DecoderFailure, CancelStopsAtOnceAndKeepsOnlyWholeFiles) {
    ScratchFolder target;
    DecoderRun run(api_, FixturePath(L"tree-7z.zip"));
    ASSERT_EQ(Code(DecoderInitResult::kAccepted), run.Init(target.Path()));
    // The tree has more than 8 chunks, so the cancel lands mid-way.
    RecordingProgress progress(8);
    EXPECT_EQ(kCancelled, run.Extract(&progress));
    // Exactly 8, so the decoder asked no further once it was told to stop.
    EXPECT_EQ(8, progress.cancelQueries);
    // The last report stays below the announced total, which proves the cancel came before the
    // end.
    EXPECT_LT(progress.updates.back(), progress.items.at(0));
    EXPECT_EQ(std::vector<std::wstring>(), Leftovers(target.Path()));
    size_t written = 0;
    for (const auto& path : ListTree(target.Path())) {
        if (path.back() == L'\\')
            continue;
        ++written;
        // Each file found must equal its original in full, so a truncated one would fail here.
        EXPECT_EQ(ReadWholeFile(FixturePath(L"tree\\" + path)), ReadWholeFile(target.File(path))) << path.c_str();
    }
    // Without this the loop could pass by finding no files at all.
    EXPECT_GT(written, 0u);
}

TEST_F(DecoderFailure, SpaceThatDoesNotFitGoesToTheSpaceCheck) {
    // Records that claim 16 TiB in all, over one small run of data: more
    // than any test machine's disk, without having to write it.
    ZipBuilder builder;
    builder.Add("first.txt", "small and real");
    builder.Add("data.bin", "x");
    for (int i = 0; i < 4096; ++i) {
        ZipMember& m = builder.Add("huge" + std::to_string(i) + ".bin", "x");
        m.sharedLocalOf = 1;
        // Just below 0xFFFFFFFF, which marks a zip64 size and would already be refused by init.
        m.uncompressedSize = 0xFFFFFFF0;
    }
    const std::wstring archive = Write(builder.Build());
    // The two real members hold 14 and 1 bytes. The ull suffix makes the product 64 bits wide:
    // 4096 * 4294967280 + 15 = 17592185978895, which would wrap in 32 bits.
    const uint64_t total = 14 + 1 + 4096ull * 0xFFFFFFF0;

    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "check answers go on" : "check refuses");
        ScratchFolder target;
        DecoderRun run(api_, archive);
        ASSERT_EQ(Code(DecoderInitResult::kAccepted), run.Init(target.Path()));
        EXPECT_EQ(total, run.Total());
        AnsweringSpaceCheck space(answer);
        // Going on runs into the first record whose size is a lie.
        EXPECT_EQ(kFailed, run.Extract(nullptr, &space));
        // One entry in each list: the check is asked once, with the size of the whole archive and
        // the target folder as the context holds it.
        EXPECT_EQ(std::vector<uint64_t>{total}, space.sizes);
        EXPECT_EQ(std::vector<std::wstring>{run.Context().targetFolder}, space.folders);
        std::vector<std::wstring> expected;
        // If the check lets the run go on, the two real members are written before the first false
        // size stops it; if it refuses, nothing is.
        if (answer)
            expected = {L"data.bin", L"first.txt"};
        EXPECT_EQ(expected, ListTree(target.Path()));
    }
    // Without a space check a shortage fails the extraction too.
    ScratchFolder target;
    DecoderRun run(api_, archive);
    ASSERT_EQ(Code(DecoderInitResult::kAccepted), run.Init(target.Path()));
    EXPECT_EQ(kFailed, run.Extract());
    EXPECT_EQ(std::vector<std::wstring>(), ListTree(target.Path()));
}

// The password is judged in init, before any extraction. Letter case matters, an empty and a null
// password both count as missing, and a password for an unencrypted archive is ignored. The
// verifier is only 2 bytes long, so a wrong password can match by chance; with fixed archives the
// outcome does not change between runs.
TEST_F(DecoderFailure, PasswordsAreCheckedAgainstTheVerifier) {
    struct Case {
        const wchar_t* archive;
        const wchar_t* password;
        DecoderInitResult expected;
    } cases[] = {
        {L"tree-aes256.zip", L"SECRET", DecoderInitResult::kAccepted},
        {L"tree-aes256.zip", L"secret", DecoderInitResult::kPasswordWrong},
        {L"tree-aes256.zip", L"", DecoderInitResult::kPasswordMissing},
        {L"tree-aes256.zip", nullptr, DecoderInitResult::kPasswordMissing},
        {L"tree-aes128.zip", L"SECRET!", DecoderInitResult::kPasswordWrong},
        {L"tree-deflate.zip", L"unused", DecoderInitResult::kAccepted},
    };
    for (const Case& c : cases) {
        // A null pointer cannot be appended to a wstring, so it gets a text of its own.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.archive) + L" / " + (c.password ? c.password : L"(null)")));
        DecoderRun run(api_, FixturePath(c.archive));
        EXPECT_EQ(Code(c.expected), run.Init(work_.File(L"out"), c.password));
    }
}

// Alters copies of a real encrypted archive in place to show that both the authentication code
// and, for AE-1 members, the CRC decide whether a member is accepted.
TEST_F(DecoderFailure, EncryptedMembersAreAuthenticated) {
    const std::string original = ReadWholeFile(FixturePath(L"tree-aes256.zip"));
    // A stored member: with AE-2 nothing but the authentication code can
    // notice a changed byte.
    const std::string plain = ReadWholeFile(FixturePath(L"tree\\random\\noise.bin"));
    MemberLocation at;
    ASSERT_TRUE(LocateMember(original, "random/noise.bin", at));
    // The AES extra field stands in the local header and in the central directory; both copies are
    // located because both are patched below.
    size_t localAes = FindExtraField(original, at.localExtra, at.localExtraLength, 0x9901);
    size_t centralAes = FindExtraField(original, at.centralExtra, at.centralExtraLength, 0x9901);
    ASSERT_NE(std::string::npos, localAes);
    ASSERT_NE(std::string::npos, centralAes);
    // The field's data starts with the AE version. The byte at offset 5 is the low byte of the
    // real compression method, where 0 means stored.
    ASSERT_EQ(2, original[centralAes]) << "7-Zip writes AE-2 members";
    ASSERT_EQ(0, original[centralAes + 5]) << "the member is stored under the encryption";

    // ZIP stores numbers with the lowest byte first: 0x12345678 is written as 78 56 34 12.
    auto setCrc = [](std::string& s, size_t at, uint32_t crc) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>(crc >> (8 * i));
    };
    std::string flipped = original;
    // Skips the 16-byte salt of AES-256 and the 2-byte password verifier, so the flip hits the
    // ciphertext. Init still accepts the password, and the damage shows only in the extraction.
    flipped[at.data + 16 + 2 + 1000] ^= 0x01;
    // As AE-1 the member keeps its CRC, and that CRC counts as well.
    std::string ae1WithoutCrc = original;
    // Both copies of the version are lowered to 1. An AE-2 member carries a CRC of 0, which as
    // AE-1 no longer matches the data.
    ae1WithoutCrc[localAes] = ae1WithoutCrc[centralAes] = 1;
    std::string ae1WithCrc = ae1WithoutCrc;
    // The CRC sits 14 bytes into a local header and 16 bytes into a central record.
    setCrc(ae1WithCrc, at.local + 14, Crc32(plain));
    setCrc(ae1WithCrc, at.central + 16, Crc32(plain));

    struct Case {
        const char* label;
        const std::string* bytes;
        int expected;
    } cases[] = {
        {"one ciphertext bit flipped", &flipped, kFailed},
        {"AE-1 with a zero CRC", &ae1WithoutCrc, kFailed},
        {"AE-1 with the right CRC", &ae1WithCrc, kSucceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder target;
        DecoderRun run(api_, Write(*c.bytes));
        ASSERT_EQ(Code(DecoderInitResult::kAccepted), run.Init(target.Path(), L"SECRET"));
        EXPECT_EQ(c.expected, run.Extract());
        // After a failure nothing may be readable under the member's name; after a success the
        // decrypted bytes must equal the fixture.
        EXPECT_EQ(c.expected == kSucceeded ? plain : std::string(), ReadWholeFile(target.File(L"random\\noise.bin")));
        EXPECT_EQ(std::vector<std::wstring>(), Leftovers(target.Path()));
    }
}

}  // namespace
