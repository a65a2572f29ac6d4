/*
 * Exercises the registry functions and the RegistryKey class, mostly with tables of cases on a
 * scratch key that the test fills first. Where a function takes a root from its path or works
 * below HKEY_CURRENT_USER, PredefinedKeyOverride points that root at the scratch key, so the paths
 * in the tables are looked up there and not in the real hive. The RegistryKey tests that read and
 * write values reach the scratch key by its own path instead. Missing keys and values appear next
 * to the good ones because they have a defined result too: empty text, false with the output
 * untouched, or zero deletions.
 */
#include "platform/core/Registry.h"
#include "platform/core/RegistryKey.h"
#include "tests/support/ScratchRegistryKey.h"
#include <gtest/gtest.h>

namespace {

TEST(Registry, RootOfPathText) {
    struct Case {
        const wchar_t* path;
        HKEY root;
    };
    // A root name counts only with a backslash after it, so HKLM alone gives null. Case makes no
    // difference, and an empty name before the backslash gives HKEY_USERS just as HKU does.
    const Case cases[] = {
        {L"hkcu\\Software\\X", HKEY_CURRENT_USER},
        {L"HKEY_CURRENT_USER\\Software", HKEY_CURRENT_USER},
        {L"HKLM\\Software\\Vendor\\Version", HKEY_LOCAL_MACHINE},
        {L"hkey_local_machine\\x", HKEY_LOCAL_MACHINE},
        {L"HKCR\\.msi", HKEY_CLASSES_ROOT},
        {L"HKEY_CLASSES_ROOT\\x", HKEY_CLASSES_ROOT},
        {L"HKCC\\x", HKEY_CURRENT_CONFIG},
        {L"HKEY_CURRENT_CONFIG\\x", HKEY_CURRENT_CONFIG},
        {L"HKU\\Software\\X", HKEY_USERS},
        {L"\\Software", HKEY_USERS},
        {L"HKLM", nullptr},
        {L"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.root, GetRegistryRoot(c.path)) << (c.path ? c.path : L"(null)");
}

TEST(Registry, ValueAsTextByType) {
    ScratchRegistryKey scratch;
    const wchar_t multi[] = L"a\0b\0";  // two items and the closing NUL
    // The array holds a, NUL, b, NUL, NUL: five characters. The expected text has three, so the
    // NULs at the end go and the one between the items stays.
    scratch.SetRaw(L"", L"multi", REG_MULTI_SZ, multi, sizeof(multi));
    scratch.SetString(L"", L"plain", L"text");
    scratch.SetString(L"", L"expand", L"%TEMP%\\x", REG_EXPAND_SZ);
    scratch.SetString(L"", L"empty", L"");
    // Stores five of the literal's characters, ab and three NULs; all three must be cut from the
    // text.
    scratch.SetRaw(L"", L"manyNuls", REG_SZ, L"ab\0\0\0", 5 * sizeof(wchar_t));
    // The largest DWORD shows that the number is printed unsigned; as a signed value it would read
    // -1.
    scratch.SetDword(L"", L"max", 4294967295u);
    const BYTE bytes[] = {1, 2, 3};
    scratch.SetRaw(L"", L"binary", REG_BINARY, bytes, sizeof(bytes));
    // 100 characters fill the 200-byte first read exactly, without a terminator.
    const std::wstring exact(100, L'x');
    scratch.SetRaw(L"", L"exactFit", REG_SZ, exact.c_str(), 200);
    // 700 characters take at least 1400 bytes, well over the first read of 200, so the text has to
    // come from a larger buffer.
    const std::wstring longText(700, L'y');
    scratch.SetString(L"", L"long", longText);

    struct Case {
        const wchar_t* name;
        bool ok;
        std::wstring text;
    };
    // The multi case gives its length of 3 explicitly, since a plain literal would end at the
    // first NUL.
    const Case cases[] = {
        {L"plain", true, L"text"},
        {L"expand", true, L"%TEMP%\\x"},
        {L"multi", true, std::wstring(L"a\0b", 3)},
        {L"empty", true, L""},
        {L"manyNuls", true, L"ab"},
        {L"max", true, L"4294967295"},
        {L"exactFit", true, exact},
        {L"long", true, longText},
        {L"binary", false, L"unchanged"},
        {L"missing", false, L"unchanged"},
    };
    for (const Case& c : cases) {
        // Preset so that the failing cases can show that the output is left alone when the type is
        // unsupported or the value is missing.
        RcString text(L"unchanged");
        EXPECT_EQ(c.ok, ReadRegistryValueAsText(scratch.Get(), c.name, text)) << c.name;
        EXPECT_EQ(c.text, text.Std()) << c.name;
    }
}

TEST(Registry, PathValueReadsBelowTheNamedRoot) {
    ScratchRegistryKey scratch;
    scratch.SetString(L"Software\\Vendor", L"Version", L"1.2.3");
    scratch.SetString(L"", L"Name", L"at the root");
    scratch.SetDword(L"Software\\Vendor", L"Count", 7);
    // Both overrides are declared after the scratch key and so end before it is destroyed.
    PredefinedKeyOverride machine(HKEY_LOCAL_MACHINE, scratch.Get());
    PredefinedKeyOverride user(HKEY_CURRENT_USER, scratch.Get());

    struct Case {
        const wchar_t* path;
        bool use64BitView;
        const wchar_t* text;
    };
    // The last component is the value name and the rest is the key: HKCU\Name reads Name directly
    // at the root. A missing value, a missing key and a path without a backslash all give empty
    // text, so the caller can't tell them from an empty value.
    const Case cases[] = {
        {L"HKLM\\Software\\Vendor\\Version", false, L"1.2.3"},
        {L"HKLM\\Software\\Vendor\\Version", true, L"1.2.3"},
        {L"HKEY_LOCAL_MACHINE\\Software\\Vendor\\Count", false, L"7"},
        {L"HKCU\\Name", false, L"at the root"},
        {L"HKLM\\Software\\Vendor\\Missing", false, L""},
        {L"HKLM\\Software\\NoSuchVendor\\Version", false, L""},
        {L"HKLM", false, L""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, ReadRegistryPathValue(c.path, c.use64BitView).GetString()) << c.path;
}

TEST(Registry, DeleteKeyAndEmptyParents) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*prepare)(const ScratchRegistryKey&);
        const wchar_t* path;
        int deleted;
        const wchar_t* firstKept;  // the deepest key that must remain
    };
    // The leaf goes first, then parents as long as they hold neither subkeys nor values. In the
    // first case Lang is deleted, App is then empty and goes as well, which makes 2, and Vendor
    // stays because of Other. The first component is kept even when it is empty, and a leaf that
    // has subkeys stops the work at 0.
    const Case cases[] = {
        {"App has no other subkey, Vendor has others",
         [](const ScratchRegistryKey& s) {
             s.CreateSubkey(L"Software\\Vendor\\App\\Lang");
             s.CreateSubkey(L"Software\\Vendor\\Other");
         },
         L"Software\\Vendor\\App\\Lang", 2, L"Software\\Vendor"},
        {"App keeps a value",
         [](const ScratchRegistryKey& s) {
             s.CreateSubkey(L"Software\\Vendor\\App\\Lang");
             s.SetString(L"Software\\Vendor\\App", L"Setting", L"kept");
         },
         L"Software\\Vendor\\App\\Lang", 1, L"Software\\Vendor\\App"},
        {"the leaf goes with its values; the first component stays",
         [](const ScratchRegistryKey& s) { s.SetString(L"Software\\Vendor", L"v", L"x"); },
         L"Software\\Vendor\\", 1, L"Software"},
        {"a leaf with subkeys stays",
         [](const ScratchRegistryKey& s) { s.CreateSubkey(L"Software\\Vendor\\App\\Lang"); },
         L"Software\\Vendor\\App", 0, L"Software\\Vendor\\App\\Lang"},
        {"a missing leaf deletes nothing",
         [](const ScratchRegistryKey& s) { s.CreateSubkey(L"Software\\Vendor"); },
         L"Software\\Vendor\\Missing", 0, L"Software\\Vendor"},
        {"no backslash", [](const ScratchRegistryKey& s) { s.CreateSubkey(L"Software"); }, L"Software", 0,
         L"Software"},
    };
    for (const Case& c : cases) {
        ScratchRegistryKey scratch;
        c.prepare(scratch);
        int deleted;
        {
            // Lives only for the call, so HKEY_CURRENT_USER means the real hive again when Exists
            // looks and when the scratch key is cleaned up.
            PredefinedKeyOverride user(HKEY_CURRENT_USER, scratch.Get());
            deleted = DeleteRegistryKeyAndParents(c.path);
        }
        EXPECT_EQ(c.deleted, deleted) << c.what;
        EXPECT_TRUE(scratch.Exists(c.firstKept)) << c.what;
    }
}

TEST(RegistryKey, MissingKeyReadsEmptyAndFirstWriteCreatesIt) {
    ScratchRegistryKey scratch;
    const std::wstring path = scratch.Path() + L"\\Created\\Deeper";
    // Opening for writing does not create the key: IsOpen is false and reads give empty text until
    // the first write makes both missing levels.
    RegistryKey key(path, HKEY_CURRENT_USER, true);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(L"", key.ReadString(L"Value"));

    EXPECT_TRUE(key.WriteExpandString(L"Path", L"%ProgramFiles%\\App"));
    EXPECT_TRUE(key.IsOpen());
    EXPECT_TRUE(key.WriteDword(L"Size", 1234));
    EXPECT_EQ(L"%ProgramFiles%\\App", key.ReadString(L"Path"));
    EXPECT_EQ(L"", key.ReadString(L"Size"));  // a number is no string

    // Opened without the later arguments, which means read access only, as the last check of this
    // test confirms. The key must exist by now.
    RegistryKey reader(path, HKEY_CURRENT_USER);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(L"%ProgramFiles%\\App", reader.ReadString(L"Path"));
    RcString size;
    EXPECT_TRUE(ReadRegistryValueAsText(reader.Get(), L"Size", size));
    EXPECT_STREQ(L"1234", size.GetString());
    EXPECT_EQ(static_cast<REGSAM>(KEY_READ), reader.GetAccess());
}

TEST(RegistryKey, ReadStringKeepsInnerDataAndNeverReadsPastIt) {
    ScratchRegistryKey scratch;
    // Six bytes with no NUL among them: the stored size has to end the text, not a terminator.
    scratch.SetRaw(L"", L"noTerminator", REG_SZ, L"abc", 3 * sizeof(wchar_t));
    scratch.SetString(L"", L"terminated", L"abc");
    scratch.SetString(L"", L"expand", L"%WINDIR%", REG_EXPAND_SZ);
    scratch.SetString(L"", L"empty", L"");
    scratch.SetRaw(L"", L"zeroBytes", REG_SZ, L"", 0);
    // ReadString gives empty text for this type, unlike ReadRegistryValueAsText, which accepts it.
    scratch.SetString(L"", L"multi", L"a", REG_MULTI_SZ);
    // A null name writes the key's default value, which the table reads back under the empty name.
    scratch.SetString(L"", nullptr, L"default");
    RegistryKey key(scratch.Path(), HKEY_CURRENT_USER);
    ASSERT_TRUE(key.IsOpen());

    struct Case {
        const wchar_t* name;
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"noTerminator", L"abc"}, {L"terminated", L"abc"}, {L"expand", L"%WINDIR%"}, {L"empty", L""},
        {L"zeroBytes", L""},       {L"multi", L""},         {L"", L"default"},        {L"missing", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.text), key.ReadString(c.name)) << c.name;
}

TEST(RegistryKey, DisplayNameAndAccess) {
    struct Case {
        HKEY root;
        const wchar_t* path;
        bool forWriting;
        REGSAM extra;
        const wchar_t* displayName;
        REGSAM access;
    };
    // 0x20019 is KEY_READ and 0x2001F is KEY_READ with KEY_WRITE; KEY_WOW64_64KEY adds 0x100,
    // which gives 0x20119. A backslash at the end of the path is dropped from the display name,
    // and an empty path leaves just the root's name. IsOpen is not checked here, so the keys need
    // not exist.
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, L"Software\\Vendor\\", false, 0, L"HKEY_LOCAL_MACHINE\\Software\\Vendor", 0x20019},
        {HKEY_CURRENT_USER, L"Software", true, 0, L"HKEY_CURRENT_USER\\Software", 0x2001F},
        {HKEY_LOCAL_MACHINE, L"Software", false, KEY_WOW64_64KEY, L"HKEY_LOCAL_MACHINE\\Software", 0x20119},
        {HKEY_CLASSES_ROOT, L"", false, 0, L"HKEY_CLASSES_ROOT", 0x20019},
        {HKEY_USERS, L".DEFAULT", false, 0, L"HKEY_USERS\\.DEFAULT", 0x20019},
        {HKEY_CURRENT_CONFIG, L"System", false, 0, L"HKEY_CURRENT_CONFIG\\System", 0x20019},
    };
    for (const Case& c : cases) {
        RegistryKey key(c.path, c.root, c.forWriting, c.extra);
        EXPECT_EQ(std::wstring(c.displayName), key.GetDisplayName()) << c.path;
        EXPECT_EQ(c.access, key.GetAccess()) << c.path;
    }
    // A root outside the known names gives an empty string, not a null pointer.
    EXPECT_STREQ(L"", GetRegistryRootName(HKEY_PERFORMANCE_DATA));
}

}  // namespace
