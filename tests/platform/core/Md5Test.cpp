/*
 * Checks MD5 digests in two stages. Published digests first confirm Md5Digest, fed in pieces of
 * several sizes; DigestText then serves as the reference for FileMd5, which hashes a file without
 * a given number of bytes at its end. CheckFileMd5 is tested last, against expected texts of
 * different length and case. A digest takes its Update calls first, then Final, then GetText.
 */
#include "platform/core/FileMd5.h"
#include "platform/core/Md5Digest.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Feeds the data in pieces of chunk bytes, the last one holding what is left: 10 bytes with chunk
// 7 go in as 7 and 3. Empty data makes no Update call at all. The chunk must not be 0, or the loop
// would not advance.
std::wstring DigestText(const std::string& data, size_t chunk) {
    Md5Digest digest;
    for (size_t at = 0; at < data.size(); at += chunk)
        digest.Update(data.data() + at, std::min(chunk, data.size() - at));
    digest.Final();
    wchar_t text[Md5Digest::kTextSize];
    digest.GetText(text);
    return text;
}

// Returns void because the ASSERT macros require it. A failed one leaves just this helper, and the
// calling test goes on.
void WriteBytes(const std::wstring& path, const std::string& data) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    // Closed before the size check, so a failed check leaks no handle. The file was opened without
    // sharing, so it could not be read by others until now.
    CloseHandle(file);
    ASSERT_EQ(written, data.size());
}

// Bytes that differ from position to position, so a misplaced block shows.
std::string PatternBytes(size_t count) {
    std::string data(count, '\0');
    // The product alone would repeat every 256 bytes, that is every four MD5 blocks. The added i /
    // 251 breaks this: byte 0 is 0, but byte 256 is 1.
    for (size_t i = 0; i < count; ++i)
        data[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return data;
}

}  // namespace

TEST(Md5DigestTest, MatchesTheReferenceSuiteInAnyChunking) {
    struct Case {
        const char* input;
        const wchar_t* digest;
    };
    const Case cases[] = {
        {"", L"d41d8cd98f00b204e9800998ecf8427e"},
        {"a", L"0cc175b9c0f1b6a831c399e269772661"},
        {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", L"c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", L"d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         L"57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        // Pieces of 7 straddle the 64 byte blocks, pieces of 64 match them, and 1000 exceeds every
        // input, so all of it goes in with one call.
        for (size_t chunk : {size_t(1), size_t(7), size_t(64), size_t(1000)})
            EXPECT_EQ(DigestText(c.input, chunk), c.digest) << "input \"" << c.input << "\", chunk " << chunk;
    }
}

TEST(Md5DigestTest, PaddingAroundTheBlockEdgeAndFinishedState) {
    // 55, 56, 63 and 64 bytes put the length field into the same or the next
    // block; every chunking must agree with the one-shot digest.
    for (size_t size : {55, 56, 63, 64, 65, 119, 120}) {
        // Padding takes at least 9 bytes, one marker and eight for the length: 55 + 9 fills a
        // block of 64 exactly, while 56 needs another block. The same edge returns at 119 and 120.
        std::string data = PatternBytes(size);
        std::wstring whole = DigestText(data, data.size());
        EXPECT_EQ(DigestText(data, 3), whole) << size;
        EXPECT_EQ(DigestText(data, 1), whole) << size;
    }

    Md5Digest digest;
    digest.Update("abc", 3);
    digest.Final();
    digest.Update("more", 4);  // ignored once finished
    digest.Final();            // a second call changes nothing
    wchar_t text[Md5Digest::kTextSize];
    digest.GetText(text);
    EXPECT_TRUE(digest.IsFinished());
    EXPECT_STREQ(text, L"900150983cd24fb0d6963f7d28e17f72");
}

TEST(FileMd5Test, DigestsTheFileWithoutItsTail) {
    ScratchFolder scratch;
    // The tail is the number of bytes left out at the end, so 75 with 74 hashes a single byte.
    struct Case {
        size_t size;
        uint32_t tail;
    };
    // The last case crosses the 64 KiB read size inside the hashed part.
    const Case cases[] = {{200, 74}, {200, 0}, {75, 74}, {65536 + 300, 200}, {65536 * 2, 0}};
    for (const Case& c : cases) {
        std::string data = PatternBytes(c.size);
        // Size and tail are both in the name, which gives each case its own file.
        std::wstring path = scratch.File(L"f" + std::to_wstring(c.size) + L"_" + std::to_wstring(c.tail));
        WriteBytes(path, data);
        wchar_t text[Md5Digest::kTextSize] = L"x";
        ASSERT_TRUE(FileMd5(path.c_str(), text, c.tail)) << c.size << "/" << c.tail;
        EXPECT_EQ(std::wstring(text), DigestText(data.substr(0, c.size - c.tail), 4096)) << c.size << "/" << c.tail;
    }

    std::wstring small = scratch.File(L"small");
    WriteBytes(small, PatternBytes(74));
    wchar_t text[Md5Digest::kTextSize] = L"x";
    // With a tail as long as the file nothing is left to hash; this counts as a failure and clears
    // the old text.
    EXPECT_FALSE(FileMd5(small.c_str(), text, 74));
    EXPECT_STREQ(text, L"");
    EXPECT_FALSE(FileMd5(scratch.File(L"missing").c_str(), text, 0));
    EXPECT_STREQ(text, L"");
}

TEST(FileMd5Test, CheckComparesTheFirst32DigitsIgnoringCaseOfAToF) {
    ScratchFolder scratch;
    std::wstring path = scratch.File(L"abc.bin");
    WriteBytes(path, "abcXYZ");  // digest of "abc" once the 3 tail bytes are left out
    struct Case {
        const wchar_t* expected;
        bool matches;
    };
    // Text after the 32nd digit does not matter, such as the line end of a checksum file. A
    // correct start of 31 digits is still a mismatch, and so are an empty and a null text.
    const Case cases[] = {
        {L"900150983cd24fb0d6963f7d28e17f72", true},
        {L"900150983CD24FB0D6963F7D28E17F72", true},
        {L"900150983cd24fb0d6963f7d28e17f72\r\n", true},
        {L"900150983cd24fb0d6963f7d28e17f72 and more", true},
        {L"900150983cd24fb0d6963f7d28e17f7", false},
        {L"900150983cd24fb0d6963f7d28e17f73", false},
        {L"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckFileMd5(c.expected, path.c_str(), 3), c.matches) << (c.expected ? c.expected : L"(null)");

    // The expected digest is a correct one, so the refusal comes from the absent file.
    EXPECT_FALSE(CheckFileMd5(L"900150983cd24fb0d6963f7d28e17f72", scratch.File(L"none").c_str(), 3));
}
