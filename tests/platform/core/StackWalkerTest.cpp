/*
 * Takes traces of the test's own call stack and checks the text for function names, file names,
 * the closing module base line and the mark for a reached frame limit. Two small functions that
 * must not be inlined give the stack known frames. The limit test first measures the stack depth
 * and then asks for exactly that many frames, one more, and just one.
 */
#include "platform/core/StackWalker.h"
#include "platform/core/Printf.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// Counts matches that don't overlap. The part must not be empty, or the search would stay at one
// place forever.
size_t CountOf(const std::wstring& text, const std::wstring& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

const wchar_t kMoreFrames[] = L"<--------------------MORE--FRAMES-------------------->\r\n";

__attribute__((noinline)) std::wstring TraceHere(int maxFrames) {
    CONTEXT context = StackWalker::CallerContext();
    // Text already present must survive, since AppendTrace only adds to it.
    std::wstring text = L"before";
    StackWalker::AppendTrace(text, &context, maxFrames);
    return text;
}

__attribute__((noinline)) std::wstring TraceFromCaller(int maxFrames) {
    std::wstring text = TraceHere(maxFrames);
    asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
    return text;
}

TEST(StackWalker, NamesOurFunctionsWithFileAndLine) {
    std::wstring text = TraceFromCaller(200);
    // A reverse search limited to position 0 is a test for a prefix.
    ASSERT_EQ(text.rfind(L"before" + std::wstring(kStackTraceMarker), 0), 0u);
    EXPECT_NE(text.find(L"]  TraceHere() -> StackWalkerTest.cpp:"), std::wstring::npos) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(L"]  TraceFromCaller() -> StackWalkerTest.cpp:"), std::wstring::npos);
    std::wstring base = WFormat(L"\r\n[0x%.8Ix]  MODULE_BASE_ADDRESS\r\n", GetModuleHandleW(nullptr));
    ASSERT_GT(text.size(), base.size());
    EXPECT_EQ(text.substr(text.size() - base.size()), base);
    EXPECT_EQ(CountOf(text, kMoreFrames), 0u);
}

TEST(StackWalker, MarksTheFrameLimitWhetherOrNotMoreFramesExist) {
    // The frames of this stack, counted with room to spare.
    std::wstring full = TraceFromCaller(200);
    size_t frames = CountOf(full, L"\r\n[0x") - 1;  // less the module base line
    ASSERT_GT(frames, 2u);
    ASSERT_LT(frames, 200u);

    // The limit equals the depth, so nothing is cut off, yet the mark appears. These calls come
    // from the same function as the measuring one, so the depth is the same.
    std::wstring exact = TraceFromCaller(static_cast<int>(frames));
    EXPECT_EQ(CountOf(exact, kMoreFrames), 1u);
    EXPECT_NE(exact.find(std::wstring(kMoreFrames) + L"[0x"), std::wstring::npos);

    std::wstring roomy = TraceFromCaller(static_cast<int>(frames) + 1);
    EXPECT_EQ(CountOf(roomy, kMoreFrames), 0u);

    std::wstring one = TraceFromCaller(1);
    // One frame and the module base line.
    EXPECT_EQ(CountOf(one, L"\r\n[0x"), 2u);
    EXPECT_EQ(CountOf(one, kMoreFrames), 1u);
}

TEST(StackWalker, NullContextAddsNothing) {
    std::wstring text = L"kept";
    StackWalker::AppendTrace(text, nullptr, 200);
    EXPECT_EQ(text, L"kept");
}

}  // namespace
