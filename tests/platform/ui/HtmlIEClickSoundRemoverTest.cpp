// The navigation click: silenced by the first remover of the system and put
// back as it was found.
#include "platform/ui/HtmlIEClickSoundRemover.h"

#include "tests/support/ScratchRegistryKey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that a remover empties the default value of the sound key while it lives, and that its
// destructor puts back the value, its type or its absence. The tests point HKEY_CURRENT_USER at a
// scratch key, write a starting value, and read it with ReadSound during and after the remover's
// life. Whether a remover owns the sound is decided by a named event, so removers that are to
// compete must be given the same name.
struct SoundValue {
    bool exists = false;
    DWORD type = 0;
    std::wstring text;
};

SoundValue ReadSound() {
    SoundValue value;
    wchar_t buffer[256] = {};
    // One character is held back: a registry string may be stored without its end mark, and the
    // zeroed buffer then supplies it.
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, IEClickSoundRemover::kSoundKey, 0, KEY_QUERY_VALUE, &key) != 0)
        return value;
    value.exists = RegQueryValueExW(key, nullptr, nullptr, &value.type, reinterpret_cast<BYTE*>(buffer), &bytes) == 0;
    RegCloseKey(key);
    // Text is taken from string types only, so the bytes of a REG_DWORD are not read as
    // characters.
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) value.text = buffer;
    return value;
}

// The process id keeps a test run going on at the same time from taking part in the contest for
// ownership.
std::wstring EventName() {
    return L"TwTest.ClickSound." + std::to_wstring(GetCurrentProcessId()) + L"." +
           std::to_wstring(GetTickCount());
}

TEST(IEClickSoundRemoverTest, SilencesWhileAliveAndRestoresTypeAndAbsence) {
    const DWORD dword = 7;
    const struct {
        const char* what;
        bool exists;
        DWORD type;
        std::wstring text;
        bool silenced;
    } cases[] = {
        {"REG_SZ", true, REG_SZ, L"x.wav", true},
        {"REG_EXPAND_SZ", true, REG_EXPAND_SZ, L"%SystemRoot%\\m.wav", true},
        {"missing", false, 0, L"", true},
        {"unreadable type", true, REG_DWORD, L"", false},
    };
    for (const auto& c : cases) {
        // A new key for each row, so no value is left from the row before. It is declared ahead of
        // the redirection, which uses its handle and ends first.
        ScratchRegistryKey scratch;
        PredefinedKeyOverride redirect(HKEY_CURRENT_USER, scratch.Get());
        if (c.type == REG_DWORD)
            scratch.SetRaw(IEClickSoundRemover::kSoundKey, nullptr, REG_DWORD, &dword, sizeof(dword));
        else if (c.exists)
            scratch.SetString(IEClickSoundRemover::kSoundKey, nullptr, c.text, c.type);
        {
            // The inner block ends the remover before the value is read again.
            IEClickSoundRemover remover(EventName().c_str());
            EXPECT_EQ(c.silenced, remover.IsOwner()) << c.what;
            const SoundValue meanwhile = ReadSound();
            if (c.silenced) {
                // Silent means present but empty. The missing row thus goes from absent to an
                // empty value and back to absent.
                EXPECT_TRUE(meanwhile.exists) << c.what;
                EXPECT_EQ(L"", meanwhile.text) << c.what;
            } else {
                EXPECT_EQ(static_cast<DWORD>(REG_DWORD), meanwhile.type) << c.what;
            }
        }
        const SoundValue after = ReadSound();
        EXPECT_EQ(c.exists, after.exists) << c.what;
        if (c.exists) {
            EXPECT_EQ(c.type, after.type) << c.what;
            // The stored text must return unexpanded, with %SystemRoot% still in it.
            EXPECT_EQ(c.text, after.text) << c.what;
        }
    }
}

TEST(IEClickSoundRemoverTest, SecondRemoverLeavesTheValueToTheFirst) {
    ScratchRegistryKey scratch;
    PredefinedKeyOverride redirect(HKEY_CURRENT_USER, scratch.Get());
    scratch.SetString(IEClickSoundRemover::kSoundKey, nullptr, L"x.wav", REG_SZ);
    // Taken once for both removers: a second call could fall on a later tick and give another
    // name, and both would then be first.
    const std::wstring name = EventName();
    {
        IEClickSoundRemover first(name.c_str());
        {
            IEClickSoundRemover second(name.c_str());
            EXPECT_FALSE(second.IsOwner());
        }
        EXPECT_EQ(L"", ReadSound().text) << "the second one's end restores nothing";
    }
    const SoundValue after = ReadSound();
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), after.type);
    EXPECT_EQ(L"x.wav", after.text);
}

}  // namespace
