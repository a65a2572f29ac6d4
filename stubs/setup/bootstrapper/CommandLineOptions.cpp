/*
 * Splits a command line into a list of known switches and a remaining text for msiexec, and writes
 * both out again. ParseCommandLine fills the list and the text, the find and set methods work on
 * the list, and both rebuild methods go through Rebuild, which looks up each record in the same
 * table that parsing used. MaskSecretValues and StripInternalProperties work on plain text and
 * need no earlier parse.
 */
#include "stubs/setup/bootstrapper/CommandLineOptions.h"

#include "platform/core/CommandLine.h"

#include <cwchar>
#include <iterator>
#include <string>

namespace {

// Row order matters where two spellings share an id: FindRowById takes the first, so "/help" is
// rebuilt as "/?" and "/proxypassword" as "/password".
const CommandLineOptionDef kOptionTable[] = {
    {L"/?", 0, kOptHelp, false, true},
    {L"/help", 0, kOptHelp, false, true},
    {L"/extract", 1, kOptExtract, true, true},
    {L"/originalPath", 1, kOptOriginalPath, false, false},
    {L"/extractlzma", 0, kOptExtractLzma, false, false},
    {L"/deletelzma", 0, kOptDeleteLzma, false, true},
    {L"/exenoui", 0, kOptNoUi, false, false},
    {L"/exebasicui", 0, kOptBasicUi, false, false},
    {L"/exefullui", 0, kOptFullUi, false, false},
    {L"/exelang", 2, kOptLanguage, false, false},
    {L"/listlangs", 0, kOptListLanguages, false, true},
    {L"/exelog", 1, kOptLog, true, false},
    {L"/groupsextract", 1, kOptGroupsExtract, false, false},
    {L"/callbackid", 2, kOptCallbackId, false, false},
    {L"/out", 1, kOptOut, false, false},
    {L"/username", 1, kOptProxyUserName, false, false},
    {L"/password", 1, kOptProxyPassword, false, false},
    {L"/proxyusername", 1, kOptProxyUserName, false, false},
    {L"/proxypassword", 1, kOptProxyPassword, false, false},
    {L"/exenoupdates", 0, kOptNoUpdates, false, false},
    {L"/aespassword", 1, kOptAesPassword, false, false},
    {L"/prereqs", 1, kOptPrereqs, false, false},
    {L"/noprereqs", 0, kOptNoPrereqs, false, false},
    {L"/newinst", 1, kOptNewInstance, true, false},
    {L"/upgrdinst", 1, kOptUpgradeInstance, false, false},
    {L"/selinst", 1, kOptSelectInstance, false, false},
    {L"/instname", 1, kOptInstanceName, false, false},
    {L"/forcecleanup", 0, kOptForceCleanup, false, false},
};

const wchar_t* const kInternalProperties[] = {
    L"TW_RESUME", L"ADDLOCAL",  L"TW_PREREQFILES", L"REMOVE",          L"ACTION",          L"ALLUSERS",
    L"EXECUTEACTION", L"ROOTDRIVE", L"TW_PREREQDIRS", L"TW_SETUPEXEPATH", L"SETUPEXEDIR", L"EXE_CMD_LINE",
};

const CommandLineOptionDef* FindRowByName(const RcString& name) {
    for (const CommandLineOptionDef& row : kOptionTable) {
        if (name.CompareNoCase(row.name) == 0)
            return &row;
    }
    return nullptr;
}

const CommandLineOptionDef* FindRowById(int32_t id) {
    for (const CommandLineOptionDef& row : kOptionTable) {
        if (row.optionId == id)
            return &row;
    }
    return nullptr;
}

// NextToken keeps the quotes of a quoted token doubled; whether the token
// was quoted is seen by skipping what NextToken skips.
bool StartsQuotedToken(const wchar_t* cursor) {
    while (*cursor != L'\0' && static_cast<unsigned>(*cursor) <= 32u)
        ++cursor;
    return *cursor == L'"';
}

bool IsBlank(wchar_t ch) { return ch == L' ' || ch == L'\t'; }

bool IsInternalProperty(const std::wstring& name) {
    for (const wchar_t* property : kInternalProperties) {
        if (name == property)
            return true;
    }
    return false;
}

}  // namespace

const CommandLineOptionDef* CommandLineOptions::GetOptionTable(size_t* count) {
    if (count)
        *count = std::size(kOptionTable);
    return kOptionTable;
}

void CommandLineOptions::ParseCommandLine(const wchar_t* text) {
    // Cleared before the null check, so a null text leaves an empty object and not the previous
    // result.
    options_.clear();
    msiexecPart_.Empty();
    if (!text)
        return;

    const wchar_t* cursor = text;
    // Follows cursor only after a complete option. When parsing stops at an unknown token or a
    // missing value, that token is therefore still part of the msiexec text.
    const wchar_t* rest = text;
    RcString token;
    // The colon ends a switch name, so "/exelang:1033" reads like "/exelang 1033". The value is
    // read without it, which keeps a path such as "C:\dir" in one piece.
    while (NextToken(cursor, token, L":")) {
        const CommandLineOptionDef* row = FindRowByName(token);
        if (!row)
            break;

        RcString value;
        if (row->valueKind != 0) {
            const wchar_t* beforeValue = cursor;
            // Has to be asked before NextToken moves the cursor past the opening quote.
            const bool quoted = StartsQuotedToken(cursor);
            if (NextToken(cursor, value)) {
                // In "/extract /exenoui" the second token is not a value: the cursor goes back and
                // the next round reads it as a switch. Written as "/extract "/dir"" it is a value.
                if (row->valueOptional && !quoted && value.GetLength() > 0 && value[0] == L'/') {
                    value.Empty();
                    cursor = beforeValue;
                } else if (quoted) {
                    value.Replace(L"\"\"", L"\"");
                }
            } else if (!row->valueOptional) {
                break;
            }
        }
        options_.push_back({row->optionId, value});
        // Set before the stop below, so the text after a stopping switch such as "/listlangs" goes
        // to msiexec without that switch.
        rest = cursor;
        if (row->stopsParsing)
            break;
    }

    msiexecPart_ = RcString(rest).Trim(L" \t\r\n\v\f");
}

// The pointer leads into the option list and is valid only until the next parse or an appending
// SetOption.
const ParsedOption* CommandLineOptions::FindOption(int32_t optionId) const {
    for (const ParsedOption& option : options_) {
        if (option.optionId == optionId)
            return &option;
    }
    return nullptr;
}

RcString CommandLineOptions::GetOptionValue(int32_t optionId) const {
    const ParsedOption* option = FindOption(optionId);
    return option ? option->value : RcString();
}

// The id is not checked against the table. A record with an unknown id is stored and found, but
// Rebuild skips it.
void CommandLineOptions::SetOption(int32_t optionId, const RcString& value) {
    for (ParsedOption& option : options_) {
        if (option.optionId == optionId) {
            option.value = value;
            return;
        }
    }
    options_.push_back({optionId, value});
}

RcString CommandLineOptions::RebuildCommandLine(bool stripInternalProperties) const {
    return Rebuild(stripInternalProperties, true);
}

RcString CommandLineOptions::RebuildCommandLineWithoutSecrets(bool stripInternalProperties) const {
    return Rebuild(stripInternalProperties, false);
}

bool CommandLineOptions::IsSecretOption(int32_t optionId) {
    return optionId == kOptProxyPassword || optionId == kOptAesPassword;
}

// Unlike ParseCommandLine, this goes on past unknown tokens to the end of the text, so passwords
// in the msiexec part are masked too. For example, "/password:abc /qn" becomes "/password:***
// /qn".
RcString CommandLineOptions::MaskSecretValues(const RcString& text) {
    const wchar_t* const begin = text.GetString();
    const wchar_t* cursor = begin;
    std::wstring result;
    // Start of the text not yet written to result; what lies before it is already copied or
    // masked.
    const wchar_t* copied = begin;
    RcString token;
    while (NextToken(cursor, token, L":")) {
        const CommandLineOptionDef* row = FindRowByName(token);
        if (!row || !IsSecretOption(row->optionId))
            continue;
        // A ":" or blank ended the switch; the value follows like NextToken reads it.
        const wchar_t* value = cursor;
        while (*value != L'\0' && static_cast<unsigned>(*value) <= 32u)
            ++value;
        // A switch at the very end has no value to hide; the copy after the loop writes it
        // unchanged.
        if (*value == L'\0')
            break;
        const wchar_t* end = value;
        if (*end == L'"') {
            // A doubled quote is stepped over as a pair and does not end the value, so "a""b" is
            // masked whole. Without a closing quote, everything up to the end of the text is
            // masked.
            for (++end; *end != L'\0'; ++end) {
                if (*end == L'"' && end[1] == L'"') {
                    ++end;
                } else if (*end == L'"') {
                    ++end;
                    break;
                }
            }
        } else {
            while (*end != L'\0' && *end != L' ')
                ++end;
        }
        result.append(copied, value);
        result += L"***";
        copied = end;
        // Continues behind the value, so that a password that looks like a switch is not read as
        // one.
        cursor = end;
    }
    result.append(copied);
    return RcString(std::move(result));
}

RcString CommandLineOptions::Rebuild(bool stripInternalProperties, bool withSecrets) const {
    RcString result;
    for (const ParsedOption& option : options_) {
        const CommandLineOptionDef* row = FindRowById(option.optionId);
        if (!row || (!withSecrets && IsSecretOption(option.optionId)))
            continue;
        RcString value = option.value;
        if (!value.IsEmpty()) {
            // Text values are quoted even without blanks, numbers only when they need it: /exelog
            // "C:\a.log" but /exelang 1033.
            bool needsQuotes = row->valueKind == 1;
            for (int i = 0; i < value.GetLength(); ++i) {
                if (value[i] == L'"' || static_cast<unsigned>(value[i]) <= 32u)
                    needsQuotes = true;
            }
            // Inner quotes are doubled before the outer pair is added, otherwise the outer ones
            // would be doubled as well: a"b becomes "a""b".
            value.Replace(L"\"", L"\"\"");
            if (needsQuotes)
                value = L"\"" + value + L"\"";
        } else if (row->valueKind != 0 && row->valueOptional) {
            // Left bare, an empty optional value would take the next token.
            value = L"\"\"";
        }
        result += row->name;
        result += L' ';
        result += value;
        result += L' ';
    }
    result += stripInternalProperties ? StripInternalProperties(msiexecPart_) : msiexecPart_;
    return result;
}

// Walks the text token by token. From "/qn REMOVE=ALL X=1" it cuts "REMOVE=ALL " and returns "/qn
// X=1".
RcString CommandLineOptions::StripInternalProperties(const RcString& msiexecPart) {
    std::wstring text = msiexecPart.Std();
    size_t pos = 0;
    for (;;) {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        if (pos >= text.size() || text.find(L'=', pos) == std::wstring::npos)
            break;

        // The token ends at the first blank outside double quotes; a doubled
        // quote toggles twice and so stays inside.
        size_t end = pos;
        bool inQuotes = false;
        while (end < text.size() && (inQuotes || !IsBlank(text[end]))) {
            if (text[end] == L'"')
                inQuotes = !inQuotes;
            ++end;
        }

        const size_t equals = text.find(L'=', pos);
        // The search can find an equals sign in a later token. For "/qn" above it lies beyond end,
        // so the token is kept.
        if (equals < end && IsInternalProperty(text.substr(pos, equals - pos))) {
            size_t cut = end;
            while (cut < text.size() && IsBlank(text[cut]))
                ++cut;
            // pos stays where it is, because the next token has moved up to it.
            text.erase(pos, cut - pos);
        } else {
            pos = end;
        }
    }
    while (!text.empty() && IsBlank(text.back()))
        text.pop_back();
    return RcString(std::move(text));
}
