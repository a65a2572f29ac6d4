/*
 * Tests the INI text parser and the lookups and writes on the parsed document, with no file
 * involved. SectionsOf copies a document into plain nested lists, so one comparison covers names,
 * values, order and repeats. A table of texts feeds the parser test, and the remaining tests cover
 * lookup, writing and the extraction of a section name.
 */
#include "stubs/setup/bootstrapper/IniDocument.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;
using Sections = std::vector<std::pair<std::wstring, Entries>>;

Sections SectionsOf(const IniDocument& document) {
    Sections sections;
    for (const IniSection& section : document.GetSections()) {
        Entries entries;
        for (const IniEntry& entry : section.GetEntries())
            entries.emplace_back(entry.key.Std(), entry.value.Std());
        sections.emplace_back(section.GetName().Std(), entries);
    }
    return sections;
}

struct ParseCase {
    std::wstring text;
    Sections expected;
};

class IniDocumentParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(IniDocumentParseTest, BuildsSectionsAndEntries) {
    IniDocument document;
    document.Parse(RcString(GetParam().text));
    EXPECT_EQ(GetParam().expected, SectionsOf(document)) << testing::PrintToString(GetParam().text);
}

// A header line must end with its bracket once trailing blanks are gone. The line [T]x has neither
// this nor an equals sign and is dropped, while [U]=1 becomes an entry with key [U]; both k and
// [U] therefore land in S. The first equals sign splits key from value, and a last line without CR
// LF still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniDocumentParseTest,
    testing::Values(
        ParseCase{L"", {}},
        ParseCase{L"\xFEFF[A]\r\nk=v", {{L"A", {{L"k", L"v"}}}}},
        // Only CR LF ends a line: with bare LF the whole text is one line.
        ParseCase{L"[A]\nk=v\n", {}},
        ParseCase{L"[A]\r\nk=v\nx=y\r\n", {{L"A", {{L"k", L"v\nx=y"}}}}},
        // Blanks around the brackets are allowed, inside them they are kept.
        ParseCase{L"  [GeneralOptions]   \r\n", {{L"GeneralOptions", {}}}},
        ParseCase{L"[ GeneralOptions ]\r\n", {{L" GeneralOptions ", {}}}},
        ParseCase{L"[a]b]\r\n", {{L"a]b", {}}}},
        // Key and value are trimmed of white space; a value may hold '='.
        ParseCase{L"[S]\r\nOptions = qb \r\n\tUrl=\thttp://h/?a=b\f\r\n",
                  {{L"S", {{L"Options", L"qb"}, {L"Url", L"http://h/?a=b"}}}}},
        // Lines before the first section and lines without '=' are ignored;
        // there is no comment syntax and the key may be empty.
        ParseCase{L"k=before\r\n[S]\r\nno equals\r\n\r\n;x=1\r\n=empty key\r\n",
                  {{L"S", {{L";x", L"1"}, {L"", L"empty key"}}}}},
        // Repeated sections and keys are kept in order.
        ParseCase{L"[S]\r\nk=1\r\nk=2\r\n[S]\r\nk=3",
                  {{L"S", {{L"k", L"1"}, {L"k", L"2"}}}, {L"S", {{L"k", L"3"}}}}},
        ParseCase{L"[S]\r\n[T]x\r\n[U]=1\r\nk=v", {{L"S", {{L"[U]", L"1"}, {L"k", L"v"}}}}},
        ParseCase{L"[S]\r\nk=v\r\n[]\r\nj=w", {{L"S", {{L"k", L"v"}}}, {L"", {{L"j", L"w"}}}}}));

TEST(IniDocument, LookupsFindTheFirstSectionAndKeyExactly) {
    IniDocument document;
    document.Parse(RcString(L"[S]\r\nKey=1\r\nKey=2\r\n[S]\r\nOther=3\r\n[s]\r\nKey=4"));

    RcString value = L"untouched";
    EXPECT_TRUE(document.GetValue(L"S", L"Key", value));
    EXPECT_EQ(L"1", value.Std());
    EXPECT_TRUE(document.GetValue(L"s", L"Key", value));
    EXPECT_EQ(L"4", value.Std());

    // A failed lookup leaves the output alone, unlike IniFile, which empties it.
    value = L"untouched";
    EXPECT_FALSE(document.GetValue(L"S", L"Other", value)) << "the second [S] is never reached";
    EXPECT_FALSE(document.GetValue(L"S", L"key", value));
    EXPECT_FALSE(document.GetValue(L"Missing", L"Key", value));
    EXPECT_EQ(L"untouched", value.Std());

    // The stale name must vanish: the list is replaced, and a repeated section is listed each
    // time.
    std::vector<RcString> names = {L"stale"};
    document.GetSectionNames(names);
    ASSERT_EQ(3u, names.size());
    EXPECT_EQ(L"S", names[0].Std());
    EXPECT_EQ(L"S", names[1].Std());
    EXPECT_EQ(L"s", names[2].Std());
}

TEST(IniDocument, WriteValueAppendsAndParseStartsOver) {
    IniDocument document;
    EXPECT_TRUE(document.WriteValue(L"New", L"k", L"1"));
    // A second write of the same key adds an entry behind the first one and reuses the section.
    EXPECT_TRUE(document.WriteValue(L"New", L"k", L"2"));
    EXPECT_EQ((Sections{{L"New", {{L"k", L"1"}, {L"k", L"2"}}}}), SectionsOf(document));

    // Filled with nines so that the zeros can only come from the call. The result is 1, where
    // IniFile gives 0 for a successful read.
    BYTE bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(1u, document.ReadFirstBytes(bytes));
    EXPECT_EQ(0, bytes[0] | bytes[1] | bytes[2] | bytes[3]);

    document.Parse(RcString(L"[Other]\r\n"));
    EXPECT_EQ((Sections{{L"Other", {}}}), SectionsOf(document));
}

// The name runs from the first opening to the last closing bracket, so " [A] x ]" gives "A] x ".
// Missing or reversed brackets give an empty name, just as [] does.
TEST(IniDocument, ExtractSectionName) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"[A]", L"A"}, {L" [A] x ]", L"A] x "}, {L"[A", L""}, {L"A]", L""}, {L"]A[", L""}, {L"[]", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.second), IniDocument::ExtractSectionName(c.first).Std()) << c.first;
}

}  // namespace
