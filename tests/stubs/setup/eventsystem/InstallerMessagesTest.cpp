/*
 * Checks the functions that take installer message texts apart, and the wrappers around the
 * installer's own records and version. The parsers are run over tables of texts, with outputs
 * filled beforehand so that a value left untouched can be told from one written as empty or 0. The
 * record test works on a real record from msi.dll, and the version test also asks the loaded
 * msi.dll.
 */
#include "stubs/setup/eventsystem/InstallerMessages.h"
#include "stubs/setup/eventsystem/MsiWrappers.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include <gtest/gtest.h>
#include <windows.h>

TEST(InstallerMessagesTest, ParseActionStart) {
    struct Case { const wchar_t* text; bool ok; const wchar_t* name; const wchar_t* description; };
    // A second space after the time gives an empty name and still succeeds, while a name with
    // nothing behind it fails.
    const Case cases[] = {
        {L"Action 1:33:25: CostInitialize. Computing space requirements", true, L"CostInitialize",
         L"Computing space requirements"},
        {L"Action 10:21:33: InstallFiles. Copying new files", true, L"InstallFiles", L"Copying new files"},
        {L"Action 10:21:33: InstallFiles.   Padded  ", true, L"InstallFiles", L"Padded"},
        {L"Action 10:21:33:  x", true, L"", L"x"},
        {L"Action 10:21:33: NoDescription.", false, L"old", L"old"},
        {L"Action 10:21:33:", false, L"old", L"old"},
        {L"Action", false, L"old", L"old"},
        {L"", false, L"old", L"old"},
    };
    for (const Case& c : cases) {
        // The preset shows that a failed parse leaves both strings alone and that a successful one
        // replaces even a name that turns out empty.
        std::wstring name = L"old", description = L"old";
        EXPECT_EQ(c.ok, ParseActionStart(c.text, name, description)) << c.text;
        EXPECT_EQ(c.name, name) << c.text;
        EXPECT_EQ(c.description, description) << c.text;
    }
}

TEST(InstallerMessagesTest, ParseProgressFields) {
    struct Case { const wchar_t* text; bool ok; int32_t f[4]; };
    // Text without any numbered field succeeds with 4 in the first place. Field numbers run from 1
    // to 4, so 0 and 5 are refused.
    const Case cases[] = {
        {L"1: 2 2: 1500 3: 0 4: 0 ", true, {2, 1500, 0, 0}},
        {L"1: 0 2: 6600 3: 0 4: 1 ", true, {0, 6600, 0, 1}},
        {L"1: 1 2: 30 3: 1 ", true, {1, 30, 1, 0}},
        {L"", true, {4, 0, 0, 0}},
        {L"no numbers here", true, {4, 0, 0, 0}},
        // A record whose last field is empty still counts, that field as 0.
        {L"1: 2 2: 1500 3: 0 4: ", true, {2, 1500, 0, 0}},
        // The end of the text ends the last number.
        {L"1: 2 2: 7", true, {2, 7, 0, 0}},
        {L"5: 3 ", false, {4, 0, 0, 0}},
        {L"0: 3 ", false, {4, 0, 0, 0}},
        {L": 3 ", false, {4, 0, 0, 0}},
        {L"1: : 3 ", false, {4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // With -9 in place, a field missing from the text must be written as 0 to pass: "1: 2 2:
        // 7" gives 2, 7, 0, 0. After a failure the fields are not compared.
        int32_t f[4] = {-9, -9, -9, -9};
        EXPECT_EQ(c.ok, ParseProgressFields(c.text, f)) << c.text;
        if (c.ok) {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(c.f[i], f[i]) << c.text << " field " << i + 1;
        }
    }
}

TEST(InstallerMessagesTest, ParseCommonData) {
    struct Case { const wchar_t* text; bool ok; int32_t f[3]; const wchar_t* caption; };
    // When field 1 is 1, the second field is a caption that runs to the end of the text, colons
    // included, and its number stays 0. Empty text gives 0 in the first place here, not 4.
    const Case cases[] = {
        {L"1: 0 2: 1033 3: 0 ", true, {0, 1033, 0}, L""},
        {L"1: 0 2: 1033 3: 1252 ", true, {0, 1033, 1252}, L""},
        {L"1: 2 2: 1 ", true, {2, 1, 0}, L""},
        {L"1: 1 2: My App: Setup 2", true, {1, 0, 0}, L"My App: Setup 2"},
        {L"Message type: 1, Argument: Tw Test Product", true, {1, 0, 0}, L"Tw Test Product"},
        {L"Message type: 1, Argument: <Setup 2>", true, {1, 0, 0}, L"<Setup 2>"},
        {L": 5", false, {0, 0, 0}, L""},
        {L"4: 5", false, {0, 0, 0}, L""},
        {L"", true, {0, 0, 0}, L""},
    };
    for (const Case& c : cases) {
        int32_t f[3] = {-9, -9, -9};
        std::wstring caption;
        EXPECT_EQ(c.ok, ParseCommonData(c.text, f, caption)) << c.text;
        if (c.ok) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(c.f[i], f[i]) << c.text << " field " << i + 1;
            EXPECT_EQ(c.caption, caption) << c.text;
        }
    }
}

TEST(InstallerMessagesTest, MakeProcessNamePrefixesTheProcessId) {
    EXPECT_EQ(std::to_wstring(GetCurrentProcessId()) + L"_uis_evt", MakeProcessName(L"_uis_evt"));
    EXPECT_EQ(std::to_wstring(GetCurrentProcessId()), MakeProcessName(L""));
}

TEST(MsiWrappersTest, VersionNumbers) {
    struct Case { const wchar_t* text; int number; };
    // Major and minor count as hundreds and tens, 3.1 giving 310. A lone 4 gives 40 and 10.0 gives
    // 100, so such results do not compare with the others by size.
    const Case cases[] = {
        {L"3.1.4000.2435", 310}, {L"5.0.19041.1", 500}, {L"4.5.6001.22159", 450},
        {L"10.0.1.1", 100}, {L"4", 40}, {L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.number, MsiVersionTextToNumber(c.text)) << c.text;
    // Wine's msi.dll is 4.5.6001.22308.
    EXPECT_EQ(450, GetMsiDllVersion());
}

TEST(MsiWrappersTest, RecordFieldsAndFormatting) {
    // Three fields plus field 0, the format template. GetRecordFields therefore returns 3 but
    // fills four strings.
    ScopedMsiHandle record(MsiCreateRecord(3));
    MsiRecordSetStringW(record.Get(), 0, L"[1] has [2] parts");
    MsiRecordSetStringW(record.Get(), 1, std::wstring(120, L'x').c_str());  // longer than the first buffer
    MsiRecordSetInteger(record.Get(), 2, -7);
    // The old entry must be gone afterwards, as the output is replaced and not appended to.
    std::vector<std::wstring> fields = {L"stale"};
    EXPECT_EQ(3u, GetRecordFields(record.Get(), fields));
    ASSERT_EQ(4u, fields.size());
    EXPECT_EQ(L"[1] has [2] parts", fields[0]);
    EXPECT_EQ(std::wstring(120, L'x'), fields[1]);
    EXPECT_EQ(L"-7", fields[2]);
    // Field 3 was never set; a null field reads as empty text.
    EXPECT_EQ(L"", fields[3]);
    EXPECT_EQ(std::wstring(120, L'x') + L" has -7 parts", FormatRecordText(record.Get(), 0));

    // A zero handle counts as a record without fields, and the vector is still emptied.
    EXPECT_EQ(0u, GetRecordFields(0, fields));
    EXPECT_TRUE(fields.empty());
    EXPECT_EQ(L"", FormatRecordText(0, 0));
}
