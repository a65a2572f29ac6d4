/*
 * Feeds byte sequences to TextEncodingDetector and DetectTextEncoding and pins the type, mark
 * length and numeric code that come back. Short marked and unmarked inputs sit in a table, while
 * longer UTF-16 without a mark is compared with what IsTextUnicode answers on the running system.
 * The last test reads the text out of UTF-16 buffers in either byte order. The helpers turn wide
 * literals into little-endian bytes and swap these pairwise into big-endian. Detect has to run
 * before the detector's fields or its text are used.
 */
#include "platform/core/TextEncoding.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first: L'h' becomes 68 00 and L'\x00E9' becomes E9 00.
Bytes Utf16Le(const std::wstring& text) {
    Bytes bytes;
    for (wchar_t ch : text) {
        bytes.push_back(static_cast<uint8_t>(ch & 0xFF));
        bytes.push_back(static_cast<uint8_t>(ch >> 8));
    }
    return bytes;
}

Bytes Swapped(Bytes bytes) {
    // Testing i + 1 leaves an odd last byte where it is and keeps empty input out of the loop,
    // where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

const wchar_t kEnglish[] = L"This is a plain English sentence written by a script, nothing more.";

}  // namespace

TEST(TextEncoding, MarksAndUtf8Scan) {
    using D = TextEncodingDetector;
    struct Row { Bytes bytes; int type; int code; int bomLength; };
    const Row rows[] = {
        {{}, D::Ascii, 1, 0},
        {{'A'}, D::Ascii, 1, 0},
        {{'a', 'b', '\r', '\n'}, D::Ascii, 1, 0},
        {{0xFF, 0xFE, 0x41, 0x00}, D::Utf16LeBom, 4, 2},
        {{0xFF, 0xFE}, D::Utf16LeBom, 4, 2},
        {{0xFE, 0xFF, 0x00, 0x41}, D::Utf16BeBom, 6, 2},
        {{0xEF, 0xBB, 0xBF, 0x41}, D::Utf8Bom, 2, 3},
        {{0xEF, 0xBB}, D::Utf8, 3, 0},  // too short for a mark: a cut-off sequence
        {{0xC3, 0xA9}, D::Utf8, 3, 0},
        {{'a', 0xE2, 0x82, 0xAC, 'b'}, D::Utf8, 3, 0},
        {{'a', 'b', 0xC3}, D::Utf8, 3, 0},
        {{0xE2, 0x82}, D::Utf8, 3, 0},
        // Not text: four-byte sequences, stray continuations, bad followers, zero bytes.
        {{0xF0, 0x9F, 0x98, 0x80}, D::NotText, 1, 0},
        {{'a', 0x80}, D::NotText, 1, 0},
        {{0xC3, 0x41}, D::NotText, 1, 0},
        {{0xE2, 0x82, 0x41}, D::NotText, 1, 0},
        {{'a', 'b', 0x00, 'c'}, D::NotText, 1, 0},
        {{0xC3, 0xA9, 0xC3}, D::Utf8, 3, 0},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row& row = rows[i];
        TextEncodingDetector detector(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()));
        EXPECT_EQ(row.type, detector.Detect()) << "row " << i;
        EXPECT_EQ(row.type, detector.type) << "row " << i;
        EXPECT_EQ(row.bomLength, detector.bomLength) << "row " << i;
        EXPECT_EQ(row.code, DetectTextEncoding(row.bytes.data(), static_cast<uint32_t>(row.bytes.size())))
            << "row " << i;
    }
    // A null pointer gives 1 even with a nonzero length, the same code as plain ASCII.
    EXPECT_EQ(1, DetectTextEncoding(nullptr, 10));
}

TEST(TextEncoding, Utf16WithoutMarkFollowsSystemTest) {
    const Bytes le = Utf16Le(kEnglish);
    int statistics = IS_TEXT_UNICODE_STATISTICS;
    const bool systemSaysLe = IsTextUnicode(le.data(), static_cast<int>(le.size()), &statistics) != FALSE;
    EXPECT_TRUE(systemSaysLe);
    // The expected code hangs on the system's own verdict, so the detector must agree with it: 5
    // if the call accepts the bytes, otherwise 1.
    EXPECT_EQ(systemSaysLe ? 5 : 1, DetectTextEncoding(le.data(), static_cast<uint32_t>(le.size())));

    // Wine's null-bytes test passes whenever zero bytes are present.
    const Bytes be = Swapped(le);
    int nullBytes = IS_TEXT_UNICODE_NULL_BYTES;
    const bool systemSaysBe = IsTextUnicode(be.data(), static_cast<int>(be.size()), &nullBytes) != FALSE;
    EXPECT_EQ(systemSaysBe ? 7 : 1, DetectTextEncoding(be.data(), static_cast<uint32_t>(be.size())));
}

TEST(TextEncoding, Utf16TextInHostOrder) {
    Bytes le = {0xFF, 0xFE};  // swapped below into FE FF
    const Bytes body = Utf16Le(L"h\x00E9!");
    le.insert(le.end(), body.begin(), body.end());
    le.push_back('x');  // an odd last byte is no character

    const Bytes be = Swapped(le);
    const Bytes* const both[] = {&le, &be};
    for (const Bytes* bytes : both) {
        TextEncodingDetector detector(bytes->data(), static_cast<uint32_t>(bytes->size()));
        detector.Detect();
        const wchar_t* text = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(detector.GetUtf16Text(text, length));
        // Of the nine bytes, two are the mark and six form three characters; the ninth is dropped.
        EXPECT_EQ(3u, length);
        EXPECT_EQ(std::wstring(L"h\x00E9!"), std::wstring(text, length));
        // The terminator must sit at index 3, where the input held the lone 'x'.
        EXPECT_EQ(L'\0', text[length]);
    }

    const char ascii[] = "plain";
    TextEncodingDetector detector(ascii, 5);
    detector.Detect();
    const wchar_t* text = nullptr;
    uint32_t length = 0;
    // ASCII input has no UTF-16 text to hand out, so the call reports false.
    EXPECT_FALSE(detector.GetUtf16Text(text, length));
    EXPECT_EQ(10, TextEncodingCodeOf(99));
}
