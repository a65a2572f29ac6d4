#pragma once
// The settings file held in memory: sections and entries parsed from UTF-16
// text with CR LF line ends. Names are compared exactly; lookups find the
// first section and the first entry of a name.
#include "stubs/setup/bootstrapper/IIniStore.h"
#include "stubs/setup/bootstrapper/IniSection.h"
#include <deque>

class IniDocument : public IIniStore {
public:
    IniDocument() = default;

    // Clears the document and fills it from text: lines end only at "\r\n"; a
    // leading U+FEFF is dropped; a line whose first and last characters above
    // U+0020 are '[' and ']' opens a section named by what stands between the
    // first '[' and the last ']' (not trimmed); any later line holding '=' is
    // an entry split at its first '=', key and value trimmed of white space.
    // Lines before the first section and lines without '=' are ignored.
    void Parse(const wchar_t* text, size_t length);
    void Parse(const RcString& text) { Parse(text.GetString(), static_cast<size_t>(text.GetLength())); }

    // The first section named exactly name, or null.
    const IniSection* FindSection(const wchar_t* name) const;
    // Appends an empty section (no check for an existing name) and returns it;
    // the reference stays valid while the document lives and is not re-parsed.
    IniSection& AddSection(const RcString& name);
    const std::deque<IniSection>& GetSections() const { return sections_; }

    // The text between the first '[' and the last ']' of line; empty when
    // either is missing or they are in the wrong order.
    static RcString ExtractSectionName(const RcString& line);

    // IIniStore. There is no backing file: ReadFirstBytes clears the buffer
    // and returns 1, DeleteFile does nothing and returns false. WriteValue
    // appends an entry to the first section of the name (made when missing).
    DWORD ReadFirstBytes(BYTE (&buffer)[4]) override;
    bool GetValue(const wchar_t* section, const wchar_t* key, RcString& value) override;
    void GetSectionNames(std::vector<RcString>& names) override;
    bool WriteValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) override;
    bool DeleteFile() override;

private:
    IniSection* FindMutableSection(const wchar_t* name);

    std::deque<IniSection> sections_;
};
