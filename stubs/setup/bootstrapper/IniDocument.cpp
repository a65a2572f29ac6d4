/*
 * Turns UTF-16 settings text into sections with entries and answers lookups on them. Parse cuts
 * the text into lines and lets each one open a section or add an entry to the section opened last.
 * The store methods then scan that result from the front. A repeated section or key is kept as a
 * second item, not merged, so lookups see the earlier one.
 */
#include "stubs/setup/bootstrapper/IniDocument.h"

#include <cwctype>

namespace {

bool IsControlOrBlank(wchar_t ch) { return static_cast<unsigned>(ch) <= 0x20u; }

// The run-time library's wide white-space test: besides blank and tab it
// takes CR, LF, vertical tab, form feed and the other space characters.
RcString TrimWhiteSpace(const wchar_t* first, const wchar_t* last) {
    while (first < last && iswspace(*first))
        ++first;
    while (last > first && iswspace(last[-1]))
        --last;
    return RcString(first, static_cast<int>(last - first));
}

}  // namespace

void IniDocument::Parse(const wchar_t* text, size_t length) {
    sections_.clear();
    if (!text)
        return;

    const wchar_t* const end = text + length;
    const wchar_t* line = text;
    if (line < end && *line == 0xFEFF)
        ++line;

    IniSection* current = nullptr;
    // Text ending in CR LF leaves line equal to end; that last empty line matches neither branch,
    // and the check at the bottom ends the loop.
    while (line <= end) {
        const wchar_t* lineEnd = line;
        // A lone CR or LF stays inside the line: "a=1", LF, "b=2" is one entry "a" whose value
        // contains the line feed.
        while (lineEnd < end && !(lineEnd[0] == L'\r' && lineEnd + 1 < end && lineEnd[1] == L'\n'))
            ++lineEnd;

        const wchar_t* first = line;
        while (first < lineEnd && IsControlOrBlank(*first))
            ++first;
        const wchar_t* last = lineEnd;
        while (last > first && IsControlOrBlank(last[-1]))
            --last;

        // The trimmed bounds only decide whether this is a header; the name is cut from the whole
        // line, so "[ A ]" opens the section " A " with its blanks.
        if (first < last && *first == L'[' && last[-1] == L']') {
            current = &AddSection(ExtractSectionName(RcString(line, static_cast<int>(lineEnd - line))));
        } else if (current) {
            const wchar_t* equals = line;
            while (equals < lineEnd && *equals != L'=')
                ++equals;
            if (equals < lineEnd)
                current->AddKey(TrimWhiteSpace(line, equals), TrimWhiteSpace(equals + 1, lineEnd));
        }

        if (lineEnd >= end)
            break;
        line = lineEnd + 2;
    }
}

const IniSection* IniDocument::FindSection(const wchar_t* name) const {
    for (const IniSection& section : sections_) {
        if (section.GetName() == (name ? name : L""))
            return &section;
    }
    return nullptr;
}

IniSection* IniDocument::FindMutableSection(const wchar_t* name) {
    return const_cast<IniSection*>(FindSection(name));
}

IniSection& IniDocument::AddSection(const RcString& name) {
    // Growing a deque at its end leaves references to its elements valid, which Parse's current
    // pointer and callers of AddSection can rely on.
    sections_.emplace_back(name);
    return sections_.back();
}

RcString IniDocument::ExtractSectionName(const RcString& line) {
    const int open = line.Find(L'[');
    const int close = line.ReverseFind(L']');
    if (open < 0 || close < 0 || close <= open)
        return RcString();
    // For "[Info]", open is 0 and close is 5, so four characters are taken from position 1.
    return line.Mid(open + 1, close - open - 1);
}

DWORD IniDocument::ReadFirstBytes(BYTE (&buffer)[4]) {
    for (BYTE& b : buffer)
        b = 0;
    return 1;
}

bool IniDocument::GetValue(const wchar_t* section, const wchar_t* key, RcString& value) {
    const IniSection* found = FindSection(section);
    const IniEntry* entry = found ? found->FindKey(key) : nullptr;
    if (!entry)
        return false;
    value = entry->value;
    return true;
}

void IniDocument::GetSectionNames(std::vector<RcString>& names) {
    names.clear();
    for (const IniSection& section : sections_)
        names.push_back(section.GetName());
}

bool IniDocument::WriteValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    IniSection* target = FindMutableSection(section);
    if (!target)
        target = &AddSection(section);
    target->AddKey(key, value);
    return true;
}

bool IniDocument::DeleteFile() { return false; }
