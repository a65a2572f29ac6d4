/*
 * Turns the texts of installer messages into names, numbers and captions by walking over their
 * characters. Progress texts are first cut into number and colon tokens and then assigned by
 * label; common data is read in a single pass whose state is the current label k and whether a
 * colon has been seen. The functions share no state, and results go out through the caller's
 * arguments. ParseActionStart writes its outputs only on success, while the other two reset their
 * fields first and may leave them partly filled when they return false.
 */
#include "stubs/setup/eventsystem/InstallerMessages.h"
#include "platform/core/Printf.h"
#include <windows.h>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

bool IsDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }

bool IsBlank(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n'; }

std::wstring TrimBlanks(const std::wstring& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

struct ProgressToken {
    bool colon;
    int32_t value;
};

// Numbers and colons; everything else separates. The end of the text ends a
// number like any other character.
std::vector<ProgressToken> TokenizeProgress(const std::wstring& text) {
    std::vector<ProgressToken> tokens;
    size_t i = 0;
    while (i < text.size()) {
        wchar_t ch = text[i];
        if (IsDigit(ch)) {
            // Unsigned, so a number too long for 32 bits wraps instead of overflowing a signed
            // type.
            uint32_t value = 0;
            while (i < text.size() && IsDigit(text[i]))
                value = value * 10 + static_cast<uint32_t>(text[i++] - L'0');
            tokens.push_back({false, static_cast<int32_t>(value)});
            continue;
        }
        if (ch == L':')
            tokens.push_back({true, 0});
        ++i;
    }
    return tokens;
}

}  // namespace

std::wstring MakeProcessName(const std::wstring& suffix) {
    return WFormat(L"%lu", static_cast<unsigned long>(GetCurrentProcessId())) + suffix;
}

bool ParseActionStart(const std::wstring& text, std::wstring& name, std::wstring& description) {
    size_t space = text.find(L' ');
    if (space == std::wstring::npos)
        return false;
    // Traced on "Action 10:21:33: InstallFiles. Copying new files": this cut drops "Action", the
    // next one drops "10:21:33:", and the third space then parts "InstallFiles." from the
    // description.
    std::wstring rest = text.substr(space + 1);
    space = rest.find(L' ');
    if (space == std::wstring::npos)
        return false;
    rest = rest.substr(space + 1);
    // A space at index 0 means an empty name; without that case, space - 1 would wrap round and
    // take the whole rest as the name.
    space = rest.find(L' ');
    if (space == std::wstring::npos)
        return false;
    // The character before the space is the full stop after the action name.
    name = space == 0 ? std::wstring() : rest.substr(0, space - 1);
    description = TrimBlanks(rest.substr(space + 1));
    return true;
}

bool ParseProgressFields(const std::wstring& text, int32_t fields[4]) {
    fields[0] = 4;  // a progress type no handler accepts
    fields[1] = fields[2] = fields[3] = 0;
    std::vector<ProgressToken> tokens = TokenizeProgress(text);
    // Each colon ties the number before it (the label) to the number after it. "1: 2 2: 1500"
    // gives the tokens 1 : 2 2 : 1500, so the first colon stores 2 in fields[0] and the second
    // stores 1500 in fields[1]. A repeated label overwrites the earlier value.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].colon)
            continue;
        if (i == 0)
            return false;
        // A colon token carries the value 0, so two colons in a row give k = -1 and are rejected
        // below.
        int32_t k = tokens[i - 1].value - 1;
        if (k < 0 || k > 3)
            return false;
        // A record whose last field is empty ends in "n: ": that field is 0.
        fields[k] = i + 1 < tokens.size() ? tokens[i + 1].value : 0;
    }
    return true;
}

bool ParseCommonData(const std::wstring& source, int32_t fields[3], std::wstring& caption) {
    const wchar_t kEnd = L'\x0001';
    // The end mark lets the inner loops read text[i] without a bounds check, because it is neither
    // a digit nor passed over by the word loop.
    std::wstring text = source + kEnd;
    fields[0] = fields[1] = fields[2] = 0;
    int32_t k = 0;
    bool afterColon = false;
    // The caption begins at the first colon after field 1 has become 1. From then on nothing
    // clears afterColon, so digits and further colons belong to the caption as well.
    auto inCaption = [&] { return afterColon && fields[0] == 1; };

    size_t i = 0;
    while (i < text.size()) {
        wchar_t ch = text[i];
        if (IsDigit(ch)) {
            size_t start = i;
            uint32_t value = 0;
            while (IsDigit(text[i]))
                value = value * 10 + static_cast<uint32_t>(text[i++] - L'0');
            if (afterColon) {
                if (k < 1 || k > 3)
                    return false;
                if (fields[0] == 1) {
                    // The digits are copied as written, which keeps leading zeros. The caption is
                    // only appended to, so it must be empty on entry.
                    caption.append(text, start, i - start);
                } else {
                    fields[k - 1] = static_cast<int32_t>(value);
                    afterColon = false;
                }
            } else {
                k = static_cast<int32_t>(value);  // a field label such as "2:"
            }
            continue;
        }
        if (iswalpha(ch)) {
            size_t start = i;
            // A word runs to the next colon or the end, spaces included, which is how "Message
            // type" is matched as one label.
            while (text[i] != L':' && text[i] != kEnd)
                ++i;
            std::wstring word = text.substr(start, i - start);
            if (_wcsicmp(word.c_str(), L"Message type") == 0)
                k = 1;
            else if (_wcsicmp(word.c_str(), L"Argument") == 0)
                k = 2;
            else if (inCaption())
                caption += word;
            continue;
        }
        // For "1: 1 2: Setup" the first colon lets the value 1 into fields[0], which clears the
        // flag; 2 then becomes the label, and the second colon opens the caption.
        if (ch == L':' && !afterColon) {
            afterColon = true;
        } else if (inCaption() && ch != kEnd && !(caption.empty() && iswspace(ch))) {
            caption += ch;
        }
        ++i;
    }
    return true;
}
