#include "stubs/setup/StoredCommandLine.h"
#include "platform/core/Holders.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace {

// A scratch key HKCU\Software\TwTest\<unique>, removed with its subkeys at the end.
class ScratchKey {
public:
    ScratchKey() {
        static int counter = 0;
        path_ = L"Software\\TwTest\\cmdloc_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
    }
    ~ScratchKey() { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
    const std::wstring& Path() const { return path_; }
    void SetValue(const std::wstring& sub, const wchar_t* name, const std::wstring& data) {
        ScopedRegKey key;
        std::wstring p = sub.empty() ? path_ : path_ + L"\\" + sub;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, p.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, key.Receive(), nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                                static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))));
    }
    bool KeyExists(const std::wstring& sub) const {
        ScopedRegKey key;
        std::wstring p = sub.empty() ? path_ : path_ + L"\\" + sub;
        return RegOpenKeyExW(HKEY_CURRENT_USER, p.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
    }
    bool ValueExists(const std::wstring& sub, const wchar_t* name) const {
        ScopedRegKey key;
        std::wstring p = sub.empty() ? path_ : path_ + L"\\" + sub;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, p.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
            return false;
        return RegQueryValueExW(key.Get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }

private:
    std::wstring path_;
};

}  // namespace

TEST(StoredCommandLine, TakesValueAndRemovesValueAndEmptyKey) {
    ScratchKey scratch;
    scratch.SetValue(L"Cmd", L"Line", L"/i \"C:\\a b\\p.msi\" /qn");
    RcString text;
    ASSERT_TRUE(ReadStoredCommandLine((L"/cmdloc \"HKCU\\" + scratch.Path() + L"\\Cmd\\Line\"").c_str(), text));
    EXPECT_STREQ(L"/i \"C:\\a b\\p.msi\" /qn", text.GetString());
    EXPECT_FALSE(scratch.KeyExists(L"Cmd"));
    EXPECT_TRUE(scratch.KeyExists(L""));
}

TEST(StoredCommandLine, KeyWithOtherValuesIsKept) {
    ScratchKey scratch;
    scratch.SetValue(L"", L"Line", L"/exenoui");
    scratch.SetValue(L"", L"Other", L"keep");
    RcString text;
    ASSERT_TRUE(ReadStoredCommandLine((L"/cmdloc HKEY_CURRENT_USER\\" + scratch.Path() + L"\\Line").c_str(), text));
    EXPECT_STREQ(L"/exenoui", text.GetString());
    EXPECT_FALSE(scratch.ValueExists(L"", L"Line"));
    EXPECT_TRUE(scratch.ValueExists(L"", L"Other"));
}

TEST(StoredCommandLine, ExistingKeyWithoutValueGivesEmptyCommandLine) {
    ScratchKey scratch;
    scratch.SetValue(L"", L"Other", L"x");
    RcString text(L"untouched");
    ASSERT_TRUE(ReadStoredCommandLine((L"/cmdloc HKCU\\" + scratch.Path() + L"\\Missing").c_str(), text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(scratch.ValueExists(L"", L"Other"));
}

TEST(StoredCommandLine, NotRecognisedLeavesTextAlone) {
    ScratchKey scratch;
    scratch.SetValue(L"", L"Line", L"/exenoui");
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
    EXPECT_TRUE(scratch.ValueExists(L"", L"Line"));
}
