/*
 * Checks two decisions made at program start: whether the external UI mode is chosen, and which
 * exit code results when an exception escapes. ChoosesExternalUiMode gets settings filled by hand
 * and then settings parsed by ExternalUiManager. RunGuarded gets bodies that set the mode through
 * their reference argument and then throw or return.
 */
#include "stubs/setup/ProgramEntry.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionPresenter.h"
#include "platform/core/SilentCrashReportHook.h"
#include "stubs/setup/ExternalUiManager.h"
#include "stubs/setup/SessionSettings.h"
#include <gtest/gtest.h>
#include <stdexcept>

TEST(ProgramEntry, ModeChoice) {
    // A package or a product is enough for the external mode, but "//" in either one rules it out,
    // even beside a real path.
    struct Case {
        const wchar_t* package;
        const wchar_t* product;
        bool externalUi;
    } cases[] = {
        {L"", L"", false},
        {L"C:\\p.msi", L"", true},
        {L"", L"{11111111-2222-3333-4444-555555555555}", true},
        {L"//", L"", false},            // the setup's unsubstituted placeholder
        {L"C:\\p.msi", L"//", false},
        {L"///", L"", true},            // compared exactly
    };
    for (const Case& c : cases) {
        SessionSettings s;
        s.packagePath = c.package;
        s.productCode = c.product;
        EXPECT_EQ(c.externalUi, ChoosesExternalUiMode(s)) << c.package << L" / " << c.product;
    }
}

TEST(ProgramEntry, ModeChoiceFromParsedCommandLine) {
    // "//" is no GUID, so the parser stores it as the package path, where it is recognised as the
    // placeholder.
    std::deque<std::wstring> setupPath = {L"/i", L"//", L"/qn"};
    ExternalUiManager a(setupPath);
    a.ParseCommandLine();
    EXPECT_FALSE(ChoosesExternalUiMode(a.Settings()));

    std::deque<std::wstring> external = {L"/i", L"C:\\x.msi", L"/no_ini"};
    ExternalUiManager b(external);
    b.ParseCommandLine();
    EXPECT_TRUE(ChoosesExternalUiMode(b.Settings()));
    EXPECT_TRUE(b.Settings().noIni);
}

TEST(ProgramEntry, EscapedExceptionNeverExitsWithZero) {
    // The hook the entry installs: presenting shows nothing.
    SilentCrashReportHook silent;
    // The hook is a local object, so the previous one has to be put back before the test ends.
    CrashReportHook* previous = SetCrashReportHook(&silent);
    struct Case {
        bool externalUi;
        int (*thrower)();
    } cases[] = {
        {false, [] () -> int { throw std::runtime_error("std"); }},
        {true, [] () -> int { throw std::runtime_error("std"); }},
        {false, [] () -> int { TW_THROW(L"own"); }},
        {true, [] () -> int { TW_THROW_WIN32(5); }},
        {true, [] () -> int { throw static_cast<DWORD>(5); }},
        {false, [] () -> int { throw static_cast<HRESULT>(0x80070005); }},
        {true, [] () -> int { throw 42; }},
    };
    for (const Case& c : cases) {
        int rc = RunGuarded([&](bool& externalUiMode) {
            // Set before throwing, because RunGuarded picks the exit code by this flag.
            externalUiMode = c.externalUi;
            return c.thrower();
        });
        // The thrown value does not matter: a DWORD of 5 gives 1603 in external mode, not 5.
        EXPECT_EQ(c.externalUi ? 1603 : 1, rc);
    }
    // Without an exception the body's own code passes through unchanged.
    EXPECT_EQ(3010, RunGuarded([](bool&) { return 3010; }));
    SetCrashReportHook(previous);
}
