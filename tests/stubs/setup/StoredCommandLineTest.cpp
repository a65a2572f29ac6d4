/*
 * Checks ReadStoredCommandLine, which takes a command line out of the registry value named after
 * /cmdloc. Each test fills its own ScratchRegistryKey under HKEY_CURRENT_USER, calls the function
 * and then looks at both the text and the registry. A successful read consumes the value, so what
 * is left behind matters as much as the returned text.
 */
#include "stubs/setup/StoredCommandLine.h"
#include "platform/core/Holders.h"
#include "tests/support/ScratchRegistryKey.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace {

// A key that cannot be opened counts as a missing value, so false alone does not show whether the
// key still exists.
bool ValueExists(const ScratchRegistryKey& scratch, const std::wstring& sub, const wchar_t* name) {
    ScopedRegKey key;
    std::wstring p = sub.empty() ? scratch.Path() : scratch.Path() + L"\\" + sub;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, p.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return false;
    return RegQueryValueExW(key.Get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace

TEST(StoredCommandLine, TakesValueAndRemovesValueAndEmptyKey) {
    ScratchRegistryKey scratch;
    scratch.SetString(L"Cmd", L"Line", L"/i \"C:\\a b\\p.msi\" /qn");
    RcString text;
    ASSERT_TRUE(ReadStoredCommandLine((L"/cmdloc \"HKCU\\" + scratch.Path() + L"\\Cmd\\Line\"").c_str(), text));
    EXPECT_STREQ(L"/i \"C:\\a b\\p.msi\" /qn", text.GetString());
    EXPECT_FALSE(scratch.Exists(L"Cmd"));
    // Only the emptied Cmd key goes. Its parent, the scratch key, has to survive although it is
    // empty now too.
    EXPECT_TRUE(scratch.Exists(L""));
}

TEST(StoredCommandLine, KeyWithOtherValuesIsKept) {
    ScratchRegistryKey scratch;
    scratch.SetString(L"", L"Line", L"/exenoui");
    scratch.SetString(L"", L"Other", L"keep");
    RcString text;
    ASSERT_TRUE(ReadStoredCommandLine((L"/cmdloc HKEY_CURRENT_USER\\" + scratch.Path() + L"\\Line").c_str(), text));
    EXPECT_STREQ(L"/exenoui", text.GetString());
    EXPECT_FALSE(ValueExists(scratch, L"", L"Line"));
    EXPECT_TRUE(ValueExists(scratch, L"", L"Other"));
}

TEST(StoredCommandLine, ExistingKeyWithoutValueGivesEmptyCommandLine) {
    ScratchRegistryKey scratch;
    scratch.SetString(L"", L"Other", L"x");
    // The old text has to be replaced: a found key without the value is a success with an empty
    // result.
    RcString text(L"untouched");
    ASSERT_TRUE(ReadStoredCommandLine((L"/cmdloc HKCU\\" + scratch.Path() + L"\\Missing").c_str(), text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(ValueExists(scratch, L"", L"Other"));
}

TEST(StoredCommandLine, NotRecognisedLeavesTextAlone) {
    ScratchRegistryKey scratch;
    scratch.SetString(L"", L"Line", L"/exenoui");
    const std::wstring path = L"HKCU\\" + scratch.Path() + L"\\Line";
    struct Case {
        std::wstring commandLine;
        const char* why;
    } cases[] = {
        {L"/CMDLOC " + path, "keyword is case-sensitive"},
        {L"/cmdloc HKCU\\Software\\TwTest\\NoSuchKey_xyz\\Line", "missing key"},
        {L"/cmdloc " + path + L" /qn", "three arguments"},
        {L"/cmdloc", "no value path"},
        {L"/cmdloc NoBackslash", "value path without a backslash"},
        {L"/i x.msi", "ordinary command line"},
    };
    for (const Case& c : cases) {
        RcString text(L"untouched");
        EXPECT_FALSE(ReadStoredCommandLine(c.commandLine.c_str(), text)) << c.why;
        EXPECT_STREQ(L"untouched", text.GetString()) << c.why;
    }
    // Two of the refused lines, the upper-case one and the one ending in /qn, name this real
    // value; a refusal must not delete it.
    EXPECT_TRUE(ValueExists(scratch, L"", L"Line"));
}
