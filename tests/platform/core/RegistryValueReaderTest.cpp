/*
 * Checks that RegistryValueReader lists the value names of a key, whether the root comes from the
 * path text or as a separate handle, and that a key it can't open leaves the caller's list alone.
 * A scratch key written with the plain registry API supplies the names, and Texts turns the
 * results into standard strings for sorting and comparing.
 */
#include "platform/core/RegistryValueReader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A scratch key below HKEY_CURRENT_USER, removed with its values afterwards.
class ScratchKey {
public:
    // The process id keeps test programs that run at the same time out of each other's keys.
    ScratchKey() : subKey_(L"Software\\TarnwickTests\\ValueReader" + std::to_wstring(GetCurrentProcessId())) {
        RegCreateKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    }
    ~ScratchKey() {
        RegCloseKey(key_);
        RegDeleteTreeW(HKEY_CURRENT_USER, subKey_.c_str());
    }
    void SetString(const std::wstring& name, const std::wstring& value) {
        // The size is in bytes and includes the terminator: the text 1 is stored as 4 bytes.
        RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    const std::wstring& SubKey() const { return subKey_; }

private:
    std::wstring subKey_;
    HKEY key_ = nullptr;
};

std::vector<std::wstring> Texts(const std::vector<RcString>& names) {
    std::vector<std::wstring> texts;
    for (const RcString& name : names)
        texts.push_back(name.Std());
    return texts;
}

}  // namespace

TEST(RegistryValueReaderTest, ListsValueNamesOfTheKey) {
    ScratchKey scratch;
    // With its terminator such a name needs a buffer of 16384 characters.
    const std::wstring longName(16383, L'n');  // the registry's longest value name
    scratch.SetString(L"Alpha", L"1");
    scratch.SetString(L"", L"default");
    scratch.SetString(longName, L"x");

    for (const std::wstring& path : {L"HKCU\\" + scratch.SubKey(), L"HKEY_CURRENT_USER\\" + scratch.SubKey()}) {
        RegistryValueReader reader(path.c_str());
        ASSERT_TRUE(reader.IsOpen()) << path;
        EXPECT_EQ(reader.GetRoot(), HKEY_CURRENT_USER);
        // A successful call must replace what the list held, not append to it.
        std::vector<RcString> names = {L"stale"};
        ASSERT_TRUE(reader.GetValueNames(names));
        std::vector<std::wstring> texts = Texts(names);
        // The registry promises no order for value names, so they are sorted before the
        // comparison; the empty name of the default value comes first.
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"", L"Alpha", longName}));
    }

    RegistryValueReader explicitRoot(HKEY_CURRENT_USER, scratch.SubKey().c_str());
    std::vector<RcString> names;
    EXPECT_TRUE(explicitRoot.GetValueNames(names));
    EXPECT_EQ(names.size(), 3u);
}

TEST(RegistryValueReaderTest, UnopenedKeyGivesFalseAndKeepsTheList) {
    // A key that does not exist, a text without a root and an empty text all leave the reader
    // unopened.
    const wchar_t* paths[] = {L"HKCU\\Software\\TarnwickTests\\DoesNotExist", L"NoBackslash", L""};
    for (const wchar_t* path : paths) {
        RegistryValueReader reader(path);
        EXPECT_FALSE(reader.IsOpen()) << path;
        std::vector<RcString> names = {L"kept"};
        EXPECT_FALSE(reader.GetValueNames(names)) << path;
        EXPECT_EQ(names.size(), 1u);
    }
}
