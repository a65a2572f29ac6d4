/*
 * Pins down the exception classes: how kinds map to names, what the throw macros record, how
 * Windows error codes become text and what a copy keeps. Clone returns a heap copy of the most
 * derived class, with a stack trace added to its message on request, and Raise throws such a copy
 * with its full type. Many checks sit inside real handlers, because the macros throw and a trace
 * needs an exception in flight.
 */
#include "platform/core/Exception.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/StackWalker.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// Counts matches that do not overlap, as each search goes on behind the last match: "aa" is found
// once in "aaa". The part must not be empty, or the position would never move and the loop would
// not end.
size_t CountOf(const std::wstring& text, const std::wstring& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(ExceptionKindNames, FollowTheTables) {
    // The kinds are plain numbers here so that values outside the table, 8 and -1, can be passed
    // as well.
    const struct {
        int32_t kind;
        const wchar_t* name;
    } kinds[] = {
        {0, L"EXCEPTION_STD"}, {1, L"EXCEPTION_UNHANDLED"}, {2, L"EXCEPTION_GENERIC"},
        {3, L"EXCEPTION_WIN32"}, {4, L"EXCEPTION_CMD"}, {5, L"EXCEPTION_XML_PARSE"},
        {6, L"EXCEPTION_ERROR_SIGNALING"}, {7, L"EXCEPTION_SEH"}, {8, L"Exception ???"},
        {-1, L"Exception ???"},
    };
    for (const auto& row : kinds)
        EXPECT_STREQ(ExceptionKindName(static_cast<ExceptionKind>(row.kind)), row.name) << row.kind;

    const struct {
        int32_t subKind;
        const wchar_t* name;
    } subKinds[] = {
        {0, L"SEH_GENERIC"}, {1, L"SEH_AV_READ_NULLPTR"}, {2, L"SEH_AV_READ_BADPTR"},
        {3, L"SEH_AV_WRITE_NULLPTR"}, {4, L"SEH_AV_WRITE_BADPTR"}, {5, L"SEH_AV_DEP_NULLPTR"},
        {6, L"SEH_AV_DEP_BADPTR"}, {7, L"SEH_GENERIC"}, {9, L"SEH_GENERIC"}, {-1, L"SEH_GENERIC"},
    };
    // Numbers without an entry of their own, such as 7, 9 and -1, fall back to the generic name.
    for (const auto& row : subKinds)
        EXPECT_STREQ(SehSubKindName(row.subKind), row.name) << row.subKind;
}

TEST(ExceptionKindNames, AreReportedByEachClass) {
    EXPECT_EQ(Exception(L"f", 1).GetKindName(), L"EXCEPTION_GENERIC");
    EXPECT_EQ(WindowsException(L"f", 1).GetKindName(), L"EXCEPTION_WIN32");
    EXPECT_EQ(SehException(L"f", 1, 3, L"m").GetKindName(), L"SEH_AV_WRITE_NULLPTR");
    EXPECT_EQ(SehException(L"f", 1, 9, L"m").GetKindName(), L"SEH_GENERIC");
    // The sub-kind changes only the reported name, while the kind stays Seh.
    EXPECT_EQ(SehException(L"f", 1, 3, L"m").GetKind(), ExceptionKind::Seh);
}

TEST(Exception, ThrowMacrosRecordThePlaceAndCodes) {
    int line = 0;
    try {
        // The assignment and the throw must share one source line, or the recorded line would
        // differ from the expected one.
        line = __LINE__; TW_THROW(L"broken");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), L"broken");
        EXPECT_EQ(e.Code(), kDefaultExceptionCode);
        EXPECT_EQ(static_cast<uint32_t>(e.Code()), 0xE0010064u);
        EXPECT_EQ(e.Line(), line);
        EXPECT_NE(e.SourceFile().find(L"ExceptionTest.cpp"), std::wstring::npos);
        EXPECT_EQ(e.GetKind(), ExceptionKind::Generic);
    }
    try {
        // Set directly before the macro, since another Windows call in between could replace the
        // thread's last error.
        SetLastError(ERROR_FILE_NOT_FOUND);
        TW_THROW_LAST_ERROR();
    } catch (const Exception& e) {
        // Caught through the base class and still a Win32 failure.
        EXPECT_EQ(e.GetKind(), ExceptionKind::Win32);
        EXPECT_EQ(e.Code(), 2);
    }
}

TEST(WindowsException, FormatsWin32AndComErrors) {
    const std::wstring accessDenied = GetWindowsErrorText(5);
    // If the system had no text for code 5, the comparison below would only match one failure text
    // with another.
    ASSERT_EQ(accessDenied.find(L"Failed to get"), std::wstring::npos);

    WindowsException win32(L"f", 1);
    win32.FormatWin32Error(5);
    EXPECT_EQ(win32.Code(), 5);
    EXPECT_EQ(win32.Message(), L"Win32 Error [5]: \"" + accessDenied + L"\"");

    const HRESULT hr = static_cast<HRESULT>(0x80070005);
    try {
        TW_THROW_HRESULT(hr, L"The object refused.");
    } catch (const WindowsException& e) {
        // The code is printed as an unsigned decimal, so 0x80070005 reads 2147942405. A text given
        // by the caller stands in braces after "COM Error"; without one, the system's text stands
        // in quotes.
        EXPECT_EQ(e.Message(), L"Win32 COM Error [2147942405]: { The object refused. }");
        EXPECT_EQ(static_cast<uint32_t>(e.Code()), 0x80070005u);
    }
    try {
        TW_THROW_HRESULT(hr);
    } catch (const WindowsException& e) {
        EXPECT_EQ(e.Message(), L"Win32 Error [2147942405]: \"" + GetWindowsErrorText(0x80070005) + L"\"");
        EXPECT_EQ(static_cast<uint32_t>(e.Code()), 0x80070005u);
    }
}

TEST(Exception, CloneAndRaiseKeepTheMostDerivedClass) {
    const SehException seh(L"C:\\src\\Seh", 4, 2, L"seh", 0xC0000005);
    WindowsException win32(L"C:\\src\\Win", 5, L"win32");
    // Changed after construction, so the clone has to copy the current code and not a default.
    win32.SetCode(1603);
    const Exception* originals[] = {&seh, &win32};
    // The calls go through base class pointers; the kind survives only if Clone picks the derived
    // class at run time.
    for (const Exception* original : originals) {
        std::unique_ptr<Exception> clone = original->Clone(false);
        EXPECT_EQ(clone->GetKind(), original->GetKind());
        EXPECT_EQ(clone->Message(), original->Message());
        EXPECT_EQ(clone->Code(), original->Code());
        EXPECT_EQ(clone->SourceFile(), original->SourceFile());
        EXPECT_EQ(clone->Line(), original->Line());
    }
    try {
        // The temporary clone is destroyed while the throw unwinds, so the handler works on the
        // separate exception object.
        seh.Clone(false)->Raise();
    } catch (const SehException& e) {
        EXPECT_EQ(e.SubKind(), 2);
        EXPECT_EQ(e.StructuredCode(), 0xC0000005u);
    } catch (...) {
        ADD_FAILURE() << "not raised as SehException";
    }
    try {
        win32.Clone(false)->Raise();
    } catch (const WindowsException& e) {
        EXPECT_EQ(e.Code(), 1603);
    } catch (...) {
        ADD_FAILURE() << "not raised as WindowsException";
    }
}

TEST(Exception, CloneAddsOneStackTrace) {
    const Exception plain(L"f", 1, L"text");
    EXPECT_EQ(plain.Clone(false)->Message(), L"text");
    // Outside a handler there is no exception in flight to trace.
    EXPECT_EQ(plain.Clone(true)->Message(), L"text\r\n");

    try {
        throw plain;
    } catch (const Exception& e) {
        // Inside the handler the exception is in flight, so this time the marker and a trace
        // follow the line break.
        std::unique_ptr<Exception> traced = e.Clone(true);
        EXPECT_EQ(traced->Message().rfind(L"text\r\n" + std::wstring(kStackTraceMarker), 0), 0u);
        EXPECT_NE(traced->Message().find(L"MODULE_BASE_ADDRESS"), std::wstring::npos);
        // A message that already holds the marker is left as it is, so cloning a clone does not
        // pile up traces.
        std::unique_ptr<Exception> again = traced->Clone(true);
        EXPECT_EQ(again->Message(), traced->Message());
        EXPECT_EQ(CountOf(again->Message(), kStackTraceMarker), 1u);
    }
}

}  // namespace
