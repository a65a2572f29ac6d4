/*
 * Checks a wide string class whose copies share one buffer until a change, along with its
 * searching, clamping, formatting and direct buffer access.
 */
#include "platform/core/RcString.h"
#include "platform/core/Printf.h"
#include <gtest/gtest.h>

TEST(RcString, CopiesShareUntilOneChanges) {
    RcString a(L"hello");
    RcString b = a;
    EXPECT_EQ(a.GetString(), b.GetString());
    b += L" world";
    EXPECT_STREQ(L"hello", a.GetString());
    EXPECT_STREQ(L"hello world", b.GetString());
}

TEST(RcString, MidLeftRightClampOutOfRange) {
    RcString s(L"abcdef");
    EXPECT_STREQ(L"cd", s.Mid(2, 2).GetString());
    EXPECT_STREQ(L"def", s.Mid(3).GetString());
    EXPECT_STREQ(L"", s.Mid(10).GetString());
    EXPECT_STREQ(L"abcdef", s.Left(99).GetString());
    EXPECT_STREQ(L"ef", s.Right(2).GetString());
    EXPECT_STREQ(L"", s.Mid(-3, -1).GetString());
}

TEST(RcString, FindAndReplace) {
    RcString s(L"a.b.c");
    EXPECT_EQ(1, s.Find(L'.'));
    EXPECT_EQ(3, s.ReverseFind(L'.'));
    EXPECT_EQ(-1, s.Find(L"x"));
    // The result is the number of replacements. Inserted text is not searched again, or the new
    // dots would be replaced without end.
    EXPECT_EQ(2, s.Replace(L".", L".."));
    EXPECT_STREQ(L"a..b..c", s.GetString());
}

TEST(RcString, FormatUsesMicrosoftConventions) {
    RcString s;
    // In this wide format %s takes wide text, %hs narrow text and %Ix a pointer-sized number.
    s.Format(L"%s|%hs|%Ix|%d", L"wide", "narrow", static_cast<size_t>(0xABC), -5);
    EXPECT_STREQ(L"wide|narrow|abc|-5", s.GetString());
    EXPECT_EQ(L"[0x0000002a]", WFormat(L"[0x%.8Ix]", static_cast<uintptr_t>(42)));
}

TEST(RcString, BufferRoundTrip) {
    RcString s;
    wchar_t* buf = s.GetBuffer(10);
    wcscpy(buf, L"abc");
    // Without a length the string counts up to the NUL that wcscpy wrote, which gives 3 and not
    // the 10 reserved.
    s.ReleaseBuffer();
    EXPECT_EQ(3, s.GetLength());
    EXPECT_STREQ(L"abc", s.GetString());
}
