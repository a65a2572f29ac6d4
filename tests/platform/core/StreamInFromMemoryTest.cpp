/*
 * Checks the callback that feeds a block of memory to a rich edit control. The first tests call it
 * directly with a small buffer and follow the count in the cookie, which carries the position from
 * call to call. The last one lets a real control pull a long RTF text through it and reads the
 * text back.
 */
#include "platform/core/Holders.h"
#include "platform/core/ScopedGeneric.h"
#include "platform/core/StreamInFromMemory.h"
#include "platform/core/SystemLibrary.h"
#include "tests/support/PngSnapshot.h"
#include <gtest/gtest.h>
#include <richedit.h>
#include <string>
#include <vector>

namespace {

// Lets ScopedGeneric own a window: null is the empty value, and release destroys the window.
struct WindowTraits {
    using Handle = HWND;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { DestroyWindow(h); }
};
using ScopedWindow = ScopedGeneric<WindowTraits>;

TEST(StreamInFromMemory, DeliversInPiecesThenZero) {
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    MemoryStreamCookie cookie;
    cookie.data = data;
    cookie.size = sizeof(data);
    std::vector<uint8_t> received;
    // Ten bytes through a buffer of four arrive as 4, 4 and 2. Calls after the end go on reporting
    // 0, which is how a control learns that the stream is over.
    for (LONG expected : {4, 4, 2, 0, 0}) {
        uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        // Starts at -1 so that an expected 0 proves the callback stored a count.
        LONG done = -1;
        EXPECT_EQ(StreamInFromMemory(reinterpret_cast<DWORD_PTR>(&cookie), buffer, 4, &done), 0u);
        EXPECT_EQ(done, expected);
        received.insert(received.end(), buffer, buffer + done);
        // Nothing past the delivered count is written.
        for (LONG i = done; i < 4; ++i)
            EXPECT_EQ(buffer[i], 0xEE);
    }
    EXPECT_EQ(received, std::vector<uint8_t>(data, data + sizeof(data)));
    EXPECT_EQ(cookie.delivered, 10u);
}

// A negative or zero request, a null cookie and a position past the end all return success with a
// count of 0, so the reader sees an end of data and not an error.
TEST(StreamInFromMemory, OddRequestsDeliverNothing) {
    const uint8_t data[3] = {1, 2, 3};
    MemoryStreamCookie cookie;
    cookie.data = data;
    cookie.size = sizeof(data);
    uint8_t buffer[4] = {};
    LONG done = -1;
    EXPECT_EQ(StreamInFromMemory(reinterpret_cast<DWORD_PTR>(&cookie), buffer, -5, &done), 0u);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(StreamInFromMemory(reinterpret_cast<DWORD_PTR>(&cookie), buffer, 0, &done), 0u);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(StreamInFromMemory(0, buffer, 4, &done), 0u);
    EXPECT_EQ(done, 0);
    // A count already past the size (a reused cookie) delivers nothing.
    cookie.delivered = 7;
    EXPECT_EQ(StreamInFromMemory(reinterpret_cast<DWORD_PTR>(&cookie), buffer, 4, &done), 0u);
    EXPECT_EQ(done, 0);
    // The position is left as it was, not pulled back to the size of 3.
    EXPECT_EQ(cookie.delivered, 7u);
}

TEST(StreamInFromMemory, FeedsARichEditControl) {
    // Loading the library registers the RichEdit20W window class, so it has to come before the
    // window is created.
    LibraryHandle richEdit(LoadSystemLibrary(L"RICHED20.DLL"));
    ASSERT_TRUE(richEdit);
    // Destroyed before the library is freed.
    ScopedWindow window(CreateWindowExW(0, L"RichEdit20W", L"", WS_POPUP | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 40,
                                        40, 320, 90, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(window);
    const HWND control = window.Get();
    // Longer than one request of the control (4096 bytes), so that it asks
    // several times.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs20 Streamed from {\\b memory}\\par ";
    // Adds 100 words of 59 x's, each followed by a space. One such word is looked for in the text
    // read back.
    for (int i = 0; i < 6000; ++i)
        rtf += i % 60 == 59 ? " " : "x";
    rtf += "\\par end}";
    MemoryStreamCookie cookie;
    cookie.data = reinterpret_cast<const uint8_t*>(rtf.data());
    cookie.size = rtf.size();
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
    stream.pfnCallback = StreamInFromMemory;
    // The control calls the callback repeatedly before this returns, so the cookie and the text
    // only need to live until then.
    SendMessageW(control, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    EXPECT_EQ(stream.dwError, 0u);
    // Shows that the control took the whole text, not just the first piece.
    EXPECT_EQ(cookie.delivered, rtf.size());

    // Room for the roughly 6000 characters of plain text. The zero fill ends the string when it is
    // copied below.
    std::vector<wchar_t> text(8192, L'\0');
    GETTEXTEX get = {};
    get.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    get.flags = GT_DEFAULT;
    // Code page 1200 asks for UTF-16, which matches the wide buffer; the size above is in bytes.
    get.codepage = 1200;
    SendMessageW(control, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()));
    const std::wstring content = text.data();
    EXPECT_EQ(content.find(L"Streamed from memory"), 0u) << content;
    EXPECT_NE(content.find(std::wstring(59, L'x')), std::wstring::npos);
    EXPECT_NE(content.find(L"end"), std::wstring::npos);
    EXPECT_FALSE(SaveWindowPng(control, L"stream-in-rich-edit").empty());
}

}  // namespace
