/*
 * Splits and joins command lines under differing quote rules. TokenizeCommandLine undoes the
 * doubled quotes that both join routines write, and SplitCommandLine also takes back the backslash
 * added by JoinMsiArguments. SplitQuotedArgs knows no escapes, and NextToken walks a cursor one
 * token at a time. The functions share no state, and those that fill a list append to it.
 */
#include "platform/core/CommandLine.h"
#include "platform/core/StringUtil.h"
#include <cwchar>

namespace {

const size_t npos = std::wstring::npos;

// Needs a non-empty argument for front() and back(); both join routines stop at an empty one
// before they get here.
bool BeginsOrEndsWithQuote(const std::wstring& arg) {
    return arg.front() == L'"' || arg.back() == L'"';
}

bool HasBlank(const std::wstring& text) {
    return text.find(L' ') != npos;
}

std::wstring DoubleQuotes(const std::wstring& text) {
    return StringUtil::ReplaceAllCopy(text, L"\"", L"\"\"");
}

// The joined form of an argument that the join routines quote; inner quotes
// are doubled so that TokenizeCommandLine reads the argument back unchanged.
std::wstring QuoteArgument(const std::wstring& arg, bool doubleTrailingBackslash) {
    std::wstring quoted = L"\"" + DoubleQuotes(arg);
    if (doubleTrailingBackslash && arg.back() == L'\\')
        quoted += L'\\';
    quoted += L'"';
    return quoted;
}

}  // namespace

bool TokenizeCommandLine(const std::wstring& text, std::deque<std::wstring>& args) {
    const size_t n = text.size();
    size_t start = 0;
    for (;;) {
        const size_t d = text.find_first_not_of(L' ', start);
        if (d == npos)
            return true;
        const size_t e = text.find(L' ', d);
        const size_t q = text.find(L'"', d);
        // The quote belongs to this argument only when no blank comes before it; in a "b" the
        // blank ends a first.
        if (q != npos && (e == npos || e > q)) {
            size_t c = text.find(L'"', q + 1);
            // A quote followed by another is a pair, so the search resumes behind both. In "a""b"
            // the quote at 2 pairs with the one at 3, and the one at 5 closes. In "a"" nothing
            // follows the pair, so c becomes npos and the quote counts as never closed.
            while (c != npos && c + 1 < n && text[c + 1] != L' ') {
                if (text[c + 1] != L'"')
                    return false;  // a closing quote runs into other text
                c = c + 2 < n ? text.find(L'"', c + 2) : npos;
            }
            if (c == npos)
                return false;  // never closed
            std::wstring inner = text.substr(q + 1, c - q - 1);
            StringUtil::ReplaceAll(inner, L"\"\"", L"\"");
            // NAME="a b" is put together again here as NAME=a b.
            args.push_back(text.substr(d, q - d) + inner);
            start = c + 1;
        } else if (e != npos) {
            args.push_back(text.substr(d, e - d));
            start = e;
        } else {
            args.push_back(text.substr(d));
            return true;
        }
    }
}

bool SplitCommandLine(const std::wstring& text, std::deque<std::wstring>& args) {
    std::deque<std::wstring> read;
    bool complete = TokenizeCommandLine(text, read);
    for (std::wstring& arg : read) {
        const size_t n = arg.size();
        // Two are required, so a single trailing backslash, as in C:\a\, stays.
        if (n >= 2 && arg[n - 1] == L'\\' && arg[n - 2] == L'\\')
            arg.pop_back();
        args.push_back(std::move(arg));
    }
    return complete;
}

std::wstring JoinArguments(const std::vector<std::wstring>& args) {
    std::wstring joined;
    for (const std::wstring& arg : args) {
        if (arg.empty())
            break;
        if (!joined.empty())
            joined += L' ';
        if (!BeginsOrEndsWithQuote(arg) && HasBlank(arg))
            joined += QuoteArgument(arg, false);
        else
            joined += arg;
    }
    return joined;
}

std::wstring JoinMsiArguments(const std::vector<std::wstring>& args) {
    std::wstring joined;
    for (const std::wstring& arg : args) {
        if (arg.empty())
            break;
        if (!joined.empty())
            joined += L' ';
        const size_t eq = arg.find(L'=');
        // An equals sign in first place has no name before it, so such an argument falls to the
        // general rule below.
        if (eq != npos && eq > 0) {
            const std::wstring name = arg.substr(0, eq);
            const std::wstring value = arg.substr(eq + 1);
            // NAME= becomes NAME="" and NAME=a"b becomes NAME="a""b", while NAME=abc is taken as
            // it is. A blank in the name rules this form out, because the tokenizer would end the
            // argument at that blank, before reaching the quote.
            if (!HasBlank(name) && (value.empty() || value.find_first_of(L" \"") != npos)) {
                joined += name + L"=\"" + DoubleQuotes(value) + L"\"";
                continue;
            }
        }
        if (!BeginsOrEndsWithQuote(arg) && HasBlank(arg))
            joined += QuoteArgument(arg, true);
        else
            joined += arg;
    }
    return joined;
}

void SplitQuotedArgs(const RcString& text, std::vector<RcString>& args) {
    const int n = text.GetLength();
    if (n == 0)
        return;
    const wchar_t* s = text.GetString();
    auto skipBlanks = [&](int p) {
        while (p < n && s[p] == L' ')
            ++p;
        return p;
    };
    int p = 0;
    while (p < n) {
        if (s[p] == L'"') {
            int c = text.Find(L'"', p + 1);
            if (c < 0) {
                args.push_back(text.Mid(p + 1));
                return;
            }
            args.push_back(text.Mid(p + 1, c - p - 1));
            p = skipBlanks(c + 1);
        } else {
            int b = text.Find(L' ', p);
            if (b < 0) {
                args.push_back(text.Mid(p));
                return;
            }
            args.push_back(text.Mid(p, b - p));
            // Trailing blanks carry p to n and end the loop, so they add no empty argument.
            p = skipBlanks(b);
        }
    }
}

bool NextToken(const wchar_t*& cursor, RcString& token, const wchar_t* delimiters) {
    if (!cursor)
        return false;
    while (*cursor != L'\0' && static_cast<unsigned>(*cursor) <= 32u)
        ++cursor;
    if (*cursor == L'\0')
        return false;
    const bool quoted = *cursor == L'"';
    const wchar_t terminator = quoted ? L'"' : L' ';
    const bool hasDelimiters = delimiters && *delimiters;
    const wchar_t* start = quoted ? cursor + 1 : cursor;
    const wchar_t* p = start;
    for (; *p != L'\0'; ++p) {
        if (*p != terminator && !(hasDelimiters && wcschr(delimiters, *p)))
            continue;
        if (quoted && p[1] == L'"') {
            ++p;  // a doubled quote stays in the token as it is
            continue;
        }
        break;
    }
    token = RcString(start, static_cast<int>(p - start));
    // Steps over the ending character but never over the final zero, so the next call still finds
    // the zero and returns false.
    cursor = *p != L'\0' ? p + 1 : p;
    return true;
}
