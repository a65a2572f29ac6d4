// Member names: how stored names are decoded and which ones become paths
// below the target folder.
#include "stubs/setup/decoder/MemberPath.h"
#include "stubs/setup/decoder/ZipEntry.h"
#include "tests/decoder/ZipBuilder.h"
#include <gtest/gtest.h>

namespace {

// The first rows fold both slash kinds into backslashes and drop "." parts, doubled separators and
// a trailing slash, so "./a//b/" gives "a\b". The remaining rows guard against refusing too much:
// two dots inside a part, a leading dot, and names such as "console.txt" or "com10.txt" that only
// begin like a device name.
TEST(MemberPath, SeparatorsAndHarmlessPartsAreNormalised) {
    struct Case {
        const wchar_t* name;
        const wchar_t* path;
    } cases[] = {
        {L"a/b/c.txt", L"a\\b\\c.txt"},
        {L"a\\b\\c.txt", L"a\\b\\c.txt"},
        {L"./a//b/", L"a\\b"},
        {L"folder/", L"folder"},
        {L"./", L""},
        {L".gitignore", L".gitignore"},
        {L"a..b/...x", L"a..b\\...x"},
        {L"console.txt", L"console.txt"},
        {L"com10.txt", L"com10.txt"},
        {L"\u00fcber/na\u00efve.txt", L"\u00fcber\\na\u00efve.txt"},
    };
    for (const Case& c : cases) {
        std::wstring path;
        EXPECT_TRUE(ToMemberPath(c.name, path)) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(c.path, path);
    }
}

TEST(MemberPath, NamesThatLeaveTheTargetOrNameNoFileAreRefused) {
    // Grouped by reason: parts made of dots and blanks, rooted and drive paths, colons, device
    // names in any case and with any extension, then wildcards and control characters. "a/../x" is
    // refused although it would end below the target. The last literal is split because "\x1fb"
    // would read as one hex escape.
    const wchar_t* names[] = {
        L"", L"..", L"../x", L"a/../x", L"a\\..\\..\\x", L"a/..", L"...", L"a/ ../x", L". ./x",
        L"/x", L"\\x", L"\\\\server\\share\\x", L"//?/C:/x", L"C:\\x", L"C:x", L"x:y", L"a/b:stream",
        L"NUL", L"nul.txt", L"a/CON", L"Aux.tar.gz", L"COM1", L"lpt9.log", L"CONOUT$",
        L"a<b", L"a>b", L"a\"b", L"a|b", L"a?b", L"a*b", L"a\tb", L"a\x1f" L"b",
    };
    for (const wchar_t* name : names) {
        // Starts non-empty so that the last check proves a refusal clears the output.
        std::wstring path = L"unchanged";
        EXPECT_FALSE(ToMemberPath(name, path)) << testing::PrintToString(std::wstring(name));
        EXPECT_TRUE(path.empty());
    }
}

// The first central directory record of a one-member archive.
ZipEntry::ParseResult ParseFirst(const ZipBuilder& builder, ZipEntry& entry) {
    std::string archive = builder.Build();
    // The signature is searched from the back because the central record follows the local header
    // and the member's data. Parse gets everything from there to the archive's end, end record
    // included.
    size_t end = archive.rfind(std::string("PK\x01\x02", 4));
    size_t consumed = 0;
    return ZipEntry::Parse(reinterpret_cast<const uint8_t*>(archive.data()) + end, archive.size() - end, entry,
                           consumed);
}

TEST(ZipEntryName, StoredNamesAreDecodedByTheirFlagsAndFields) {
    const std::string utf8 = "\xC3\xBC" "ber.txt";  // "über.txt" in UTF-8
    // Builds the Unicode path field: a version byte of 1, the CRC of the stored name with its low
    // byte first, then the UTF-8 name.
    auto unicodePath = [](const std::string& name, uint32_t crc) {
        std::string data("\x01", 1);
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>(crc >> (8 * i));
        return ExtraField(0x7075, data + name);
    };
    // Byte 0x81 is "ü" in code page 437, the reading used without flag 0x800. The stale row
    // carries a CRC of 1, which does not match "uber.txt", so the stored name must win.
    struct Case {
        const char* label;
        std::string raw;
        uint16_t flags;
        std::string extra;
        const wchar_t* expected;
    } cases[] = {
        {"code page 437", "\x81" "ber.txt", 0, "", L"\u00fcber.txt"},
        {"UTF-8 flag", utf8, 0x800, "", L"\u00fcber.txt"},
        {"Unicode path field", "uber.txt", 0, unicodePath(utf8, Crc32("uber.txt")), L"\u00fcber.txt"},
        {"stale Unicode path field", "uber.txt", 0, unicodePath(utf8, 1), L"uber.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ZipBuilder builder;
        ZipMember& m = builder.Add(c.raw, "x");
        m.flags = c.flags;
        m.centralExtra = c.extra;
        ZipEntry entry;
        ASSERT_EQ(ZipEntry::ParseResult::kOk, ParseFirst(builder, entry));
        EXPECT_EQ(c.expected, entry.name);
    }

    // 0xC3 opens a two-byte UTF-8 sequence but "(" cannot continue it. With the flag set the entry
    // counts as damaged, with no fallback to the code page.
    ZipBuilder invalid;
    invalid.Add("\xC3(", "x").flags = 0x800;
    ZipEntry entry;
    EXPECT_EQ(ZipEntry::ParseResult::kDamaged, ParseFirst(invalid, entry));
}

}  // namespace
