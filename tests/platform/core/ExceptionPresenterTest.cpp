/*
 * Checks what reaches the crash report hook when an exception is presented: its message, its kind
 * name and a short source text. Tests that present something install a recording hook for their
 * own scope and then read its list, which grows by one entry per report. Exceptions arrive there
 * by a direct call, through the catch macro or through the top-level filter. The silent hook is
 * tested by calling it directly, without installing it.
 */
#include "platform/core/CrashReportHook.h"
#include "platform/core/ExceptionHandling.h"
#include "platform/core/ExceptionPresenter.h"
#include "platform/core/Printf.h"
#include "platform/core/SilentCrashReportHook.h"
#include "platform/core/StackWalker.h"
#include "resources/resource.h"
#include "tests/platform/core/RecordingCrashReportHook.h"
#include <gtest/gtest.h>
#include <cwctype>
#include <stdexcept>

namespace {

TEST(ExceptionPresenter, HandsEachExceptionToTheHook) {
    RecordingCrashReportHook hook;
    // Declared after the hook and so destroyed before it; the hook outlives its installation.
    ScopedCrashReportHook installed(&hook);

    const std::wstring traced = L"It broke.\r\n" + std::wstring(kStackTraceMarker) + L"[0x00401000]  Run()\r\n";
    // Sub-kind 1 makes the report say SEH_AV_READ_NULLPTR instead of the general name of the kind.
    const SehException seh(L"C:\\src\\ui\\Dialog", 12, 1, traced);
    const WindowsException win32(L"Setup.cpp", 7, L"Win32 Error [5]: \"Denied\"");
    const Exception generic(L"/work/src/Payload.cpp", 300, L"plain");
    const struct {
        const Exception* exception;
        const wchar_t* kindName;
        const wchar_t* source;
    } cases[] = {
        {&seh, L"SEH_AV_READ_NULLPTR", L"Dialog:12"},
        {&win32, L"EXCEPTION_WIN32", L"Setup.cpp:7"},
        {&generic, L"EXCEPTION_GENERIC", L"Payload.cpp:300"},
    };
    for (const auto& c : cases) {
        // Without this, entry 0 would still be the report of the previous case.
        hook.presented.clear();
        // Only a base class reference is passed, so the kind name has to come from the derived
        // object.
        PresentException(*c.exception, nullptr);
        ASSERT_EQ(hook.presented.size(), 1u);
        EXPECT_EQ(hook.presented[0].details, c.exception->Message());
        EXPECT_EQ(hook.presented[0].kindName, c.kindName);
        EXPECT_EQ(hook.presented[0].source, c.source);
    }
}

TEST(ExceptionPresenter, SourceTextIsTheFileNameAndLine) {
    EXPECT_EQ(ExceptionPresenter::SourceText(L"C:\\src\\ui\\Dialog", 12), L"Dialog:12");
    EXPECT_EQ(ExceptionPresenter::SourceText(L"Dialog", 12), L"Dialog:12");
    EXPECT_EQ(ExceptionPresenter::SourceText(L"/work/main/stubs/Setup.cpp", 4), L"Setup.cpp:4");
    // A path that ends in a separator has an empty file name, which leaves just the colon and the
    // line.
    EXPECT_EQ(ExceptionPresenter::SourceText(L"C:\\src\\", 0), L":0");
}

TEST(ExceptionPresenter, WidensStandardTextsByteByByte) {
    RecordingCrashReportHook hook;
    ScopedCrashReportHook installed(&hook);
    // Each char is widened with its sign and without a code page: \x80 is -128 and becomes 0xFF80,
    // \xff is -1 and becomes 0xFFFF.
    PresentStdException(std::runtime_error("bad \x80\xff"), nullptr);
    ASSERT_EQ(hook.presented.size(), 1u);
    EXPECT_EQ(hook.presented[0].details, std::wstring(L"bad \xFF80\xFFFF"));
    EXPECT_EQ(hook.presented[0].kindName, L"EXCEPTION_STD");
    // A standard exception does not record where it was thrown, so the report names the
    // presenter's own source file.
    EXPECT_NE(hook.presented[0].source.find(L"ExceptionPresenter.cpp"), std::wstring::npos);
}

TEST(ExceptionPresenter, CatchClausesPresentWhateverWasThrown) {
    RecordingCrashReportHook hook;
    ScopedCrashReportHook installed(&hook);
    // Set on the same source line as the first catch macro, so that __LINE__ has the value the
    // macro sees. Splitting that line would break the comparison below.
    int line = 0;
    try {
        throw 42;
    } TW_CATCH_AND_PRESENT(nullptr) line = __LINE__;
    try {
        throw std::out_of_range("index");
    } TW_CATCH_AND_PRESENT(nullptr)
    try {
        TW_THROW_WIN32(ERROR_ACCESS_DENIED);
    } TW_CATCH_AND_PRESENT(nullptr)

    ASSERT_EQ(hook.presented.size(), 3u);
    // A thrown int brings neither text nor place; the report gets a fixed text and the position of
    // the catch clause.
    EXPECT_EQ(hook.presented[0].details, L"Unknown exception");
    EXPECT_EQ(hook.presented[0].kindName, L"EXCEPTION_GENERIC");
    EXPECT_EQ(hook.presented[0].source, WFormat(L"ExceptionPresenterTest.cpp:%d", line));
    EXPECT_EQ(hook.presented[1].details, L"index");
    EXPECT_EQ(hook.presented[1].kindName, L"EXCEPTION_STD");
    EXPECT_EQ(hook.presented[2].kindName, L"EXCEPTION_WIN32");
}

TEST(TopLevelExceptionFilterReport, GoesToTheHookAndAsksToEndTheProcess) {
    RecordingCrashReportHook hook;
    ScopedCrashReportHook installed(&hook);
    // With no exception pointers there is still a report, but nothing follows the kind in its
    // text.
    EXPECT_EQ(TopLevelExceptionFilter(nullptr), EXCEPTION_EXECUTE_HANDLER);

    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(0x401234);
    CONTEXT context = StackWalker::CallerContext();
    EXCEPTION_POINTERS pointers{&record, &context};
    EXPECT_EQ(TopLevelExceptionFilter(&pointers), EXCEPTION_EXECUTE_HANDLER);

    ASSERT_EQ(hook.presented.size(), 2u);
    EXPECT_EQ(hook.presented[0].details, L"[EXCEPTION_UNHANDLED] ");
    EXPECT_EQ(hook.presented[0].kindName, L"EXCEPTION_UNHANDLED");
    EXPECT_NE(hook.presented[0].source.find(L"ExceptionHandling.cpp"), std::wstring::npos);
    // Searching backwards from position 0 can only match at the very start, so this tests a
    // prefix. The stack lines after the marker differ from run to run and are not compared.
    EXPECT_EQ(hook.presented[1].details.rfind(L"[EXCEPTION_UNHANDLED] (0xc0000005) at address [0x00401234]\r\n" +
                                              std::wstring(kStackTraceMarker), 0),
              0u);
}

TEST(SilentCrashReportHook, DeclinesEverythingButTheProductText) {
    // The name is shared by the whole process, so the old one is put back at the end for the tests
    // that follow.
    const std::wstring previousName = GetApplicationName();
    SetApplicationName(L"Tarnwick Lustrel");
    SilentCrashReportHook hook;
    EXPECT_FALSE(hook.WantsCrashDialog());
    EXPECT_FALSE(hook.CanSendReport());
    EXPECT_EQ(hook.GetProductText(false), L"Tarnwick Lustrel 16.2");

    const std::wstring withBuild = hook.GetProductText(true);
    const std::wstring prefix = L"Tarnwick Lustrel 16.2 build ";
    ASSERT_EQ(withBuild.size(), prefix.size() + 8);
    EXPECT_EQ(withBuild.substr(0, prefix.size()), prefix);
    // The build value is not fixed here; only its form is checked, eight hexadecimal digits.
    for (wchar_t ch : withBuild.substr(prefix.size()))
        EXPECT_TRUE(iswxdigit(ch)) << withBuild;
    SetApplicationName(previousName);
}

}  // namespace
