#include "stubs/setup/prerequisites/RegistryString.h"
#include "tests/support/ScratchRegistryKey.h"
#include <gtest/gtest.h>
#include <string>

TEST(RegistryString, ReadsAnyTypeUpToTheFirstNulAndKeepsTheTextOnFailure) {
    ScratchRegistryKey scratch;
    // "ab" without terminator, then one stray byte: an odd byte count.
    const char oddBytes[] = {'a', 0, 'b', 0, 'c'};
    const wchar_t embeddedNul[] = L"first\0second";
    const wchar_t unterminated[] = {L'x', L'y', L'z'};
    scratch.SetRaw(L"", L"odd", REG_SZ, oddBytes, sizeof(oddBytes));
    scratch.SetRaw(L"", L"nul", REG_SZ, embeddedNul, sizeof(embeddedNul));
    scratch.SetRaw(L"", L"raw", REG_BINARY, unterminated, sizeof(unterminated));
    scratch.SetRaw(L"", L"empty", REG_SZ, L"", sizeof(wchar_t));

    struct Case {
        const wchar_t* name;
        bool ok;
        const wchar_t* text;
    } cases[] = {
        {L"odd", true, L"ab"},
        {L"nul", true, L"first"},
        {L"raw", true, L"xyz"},
        {L"empty", true, L""},
        {L"absent", false, L"before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RcString text = L"before";
        const int rc = QueryRegistryString(scratch.Get(), c.name, text);
        EXPECT_EQ(c.ok, rc == 0) << rc;
        EXPECT_EQ(std::wstring(c.text), text.Std());
    }
}
