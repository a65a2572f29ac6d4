/*
 * Splits, joins, trims, formats and converts text for both string types in use. The std::wstring
 * splitters all end in the five-parameter SplitEx, which scans from separator to separator and
 * leaves quoting to FindUnquoted; SplitCString is a separate loop with its own rule for a trailing
 * separator. The code page conversions call the system twice, first for the size and then for the
 * text, and treat a count of 0 or less as failure. The functions share no state of their own.
 */
#include "platform/core/StringUtil.h"
#include "platform/core/Printf.h"
#include <algorithm>
#include <climits>
#include <cwctype>

namespace StringUtil {

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    if (text.empty() || from.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::wstring::npos) {
        text.replace(pos, from.size(), to);
        // Text before pos is not looked at again, even where a removal makes a new match: taking
        // "ab" out of "aabb" leaves "ab".
        pos += to.size();
    }
}

std::wstring ReplaceAllCopy(const std::wstring& text, const std::wstring& from, const std::wstring& to) {
    std::wstring copy = text;
    ReplaceAll(copy, from, to);
    return copy;
}

namespace {

// The next separator at or after pos that is not inside a closed pair of
// double quotes; npos when there is none.
size_t FindUnquoted(const std::wstring& text, const std::wstring& separator, size_t pos) {
    // s is the next separator and q the next quote; while a quote comes first, both searches
    // restart behind its closing quote. In "a;b";c with the quotes counted, s = 2 lies between the
    // quotes at 0 and 4, so the search resumes at 5 and returns the separator there.
    size_t s = text.find(separator, pos);
    size_t q = text.find(L'"', pos);
    while (s != std::wstring::npos && q != std::wstring::npos && q < s) {
        size_t c = text.find(L'"', q + 1);
        if (c == std::wstring::npos)
            break;  // an unclosed quote protects nothing
        // Steps over the second quote of a doubled pair, so that it is not taken as the opening of
        // a new quoted part.
        if (c + 1 < text.size() && text[c + 1] == L'"')
            ++c;
        s = text.find(separator, c + 1);
        q = text.find(L'"', c + 1);
    }
    return s;
}

}  // namespace

void SplitEx(std::vector<std::wstring>& result, const std::wstring& text, const std::wstring& separator,
             bool quoteAware, bool skipEmpty) {
    // Cleared before text is read, so text must not be an element of result.
    result.clear();
    if (text.empty())
        return;
    if (separator.empty()) {
        result.push_back(text);
        return;
    }
    size_t pos = 0;
    // "a;;b" gives "a" at 0, an empty piece at 2 and "b" from 3; skipEmpty drops the middle one.
    for (;;) {
        size_t s = quoteAware ? FindUnquoted(text, separator, pos) : text.find(separator, pos);
        if (s == std::wstring::npos)
            break;
        if (!skipEmpty || s > pos)
            result.push_back(text.substr(pos, s - pos));
        pos = s + separator.size();
    }
    // After a trailing separator pos equals the text size, which substr accepts, giving the empty
    // last piece.
    if (!skipEmpty || pos < text.size())
        result.push_back(text.substr(pos));
}

std::vector<std::wstring> SplitEx(const std::wstring& text, const std::wstring& separator, bool quoteAware,
                                  bool skipEmpty) {
    std::vector<std::wstring> result;
    SplitEx(result, text, separator, quoteAware, skipEmpty);
    return result;
}

std::vector<std::wstring> SplitEx(const std::wstring& text, const std::wstring& separator) {
    return SplitEx(text, separator, false, false);
}

std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator) {
    // SplitEx would return no pieces here; one empty piece keeps the round trip with Join.
    if (text.empty())
        return std::vector<std::wstring>(1);
    return SplitEx(text, separator, false, false);
}

void SplitMultiString(const wchar_t* items, size_t length, std::vector<std::wstring>& result) {
    if (!items)
        return;
    // Unlike the splitters above, this keeps what result already holds. "A\0BC\0\0" with length 6
    // adds "A" and "BC", then stops at the NUL at index 5.
    size_t pos = 0;
    while (pos < length && items[pos] != L'\0') {
        // Bounded by length: a list without its final terminator ends there.
        size_t end = pos;
        while (end < length && items[end] != L'\0')
            ++end;
        result.emplace_back(items + pos, end - pos);
        // May end up one past length when the last item has no terminator; the loop tests pos
        // against length before it reads.
        pos = end + 1;
    }
}

void SplitNameValue(const std::wstring& text, std::wstring& name, std::wstring& value) {
    size_t p = text.find(L'=');
    if (p == 0) {
        name.clear();
        value.clear();
    } else if (p == std::wstring::npos) {
        name = text;
        value = text;
    } else {
        // Take the value first: text may be the same object as name.
        std::wstring rest = text.substr(p + 1);
        // name is cut before value is assigned, so text may also be the same object as value.
        name = text.substr(0, p);
        value = std::move(rest);
    }
}

std::wstring ToLower(const std::wstring& text) {
    std::wstring copy = text;
    // Works on single UTF-16 units, so the length stays the same and surrogate pairs are not
    // mapped as one character.
    for (wchar_t& ch : copy)
        ch = static_cast<wchar_t>(towlower(ch));
    return copy;
}

std::wstring ToUpper(const std::wstring& text) {
    std::wstring copy = text;
    for (wchar_t& ch : copy)
        ch = static_cast<wchar_t>(towupper(ch));
    return copy;
}

std::wstring FirstLine(const std::wstring& text) {
    // A lone "\n" or "\r" does not end the line.
    size_t p = text.find(L"\r\n");
    return p == std::wstring::npos ? text : text.substr(0, p);
}

std::wstring TrimRight(const std::wstring& text, const std::wstring& chars) {
    size_t last = text.find_last_not_of(chars);
    return last == std::wstring::npos ? std::wstring() : text.substr(0, last + 1);
}

std::wstring TrimLeft(const std::wstring& text, const std::wstring& chars) {
    size_t first = text.find_first_not_of(chars);
    // The npos test is needed when text is empty or consists of chars only: substr(npos) would
    // throw.
    return first == std::wstring::npos ? std::wstring() : text.substr(first);
}

std::wstring Trim(const std::wstring& text, const std::wstring& chars) {
    return TrimLeft(TrimRight(text, chars), chars);
}

std::wstring FormatV(const wchar_t* format, va_list args) {
    return WFormatV(format, args);
}

std::wstring Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = WFormatV(format, args);
    va_end(args);
    return text;
}

std::wstring KeepDigits(const std::wstring& text) {
    std::wstring digits;
    // Only ASCII digits pass, without regard to what stood between them: "1.20-b3" gives "1203".
    for (wchar_t ch : text)
        if (ch >= L'0' && ch <= L'9')
            digits += ch;
    return digits;
}

std::wstring Join(const std::vector<std::wstring>& items, const std::wstring& separator) {
    std::wstring joined;
    for (size_t i = 0; i < items.size(); ++i) {
        // Empty items still get their separators: "a", "" and "b" joined with ";" give "a;;b".
        if (i)
            joined += separator;
        joined += items[i];
    }
    return joined;
}

}  // namespace StringUtil

void SplitCString(const RcString& separator, std::vector<RcString>& result, const RcString& text) {
    result.clear();
    if (text.IsEmpty())
        return;
    const int sepLength = separator.GetLength();
    if (sepLength == 0) {
        result.push_back(text);
        return;
    }
    int pos = 0;
    for (;;) {
        int s = text.Find(separator.GetString(), pos);
        if (s < 0) {
            result.push_back(text.Mid(pos));
            return;
        }
        result.push_back(text.Mid(pos, s - pos));
        pos = s + sepLength;
        // For "a;b;" pos reaches 4, the text length, after "b". A text of just ";" therefore gives
        // one empty piece.
        if (pos >= text.GetLength())
            return;  // a trailing separator adds no empty piece
    }
}

std::vector<RcString> SplitCString(const RcString& text, const RcString& separator) {
    std::vector<RcString> result;
    SplitCString(separator, result, text);
    return result;
}

int MultiByteToCString(const char* text, RcString& result, UINT codePage) {
    result.Empty();
    if (!text || !*text)
        return 0;
    // The length -1 makes both counts include the terminator: "abc" needs 4 and returns 4, while
    // result holds 3 characters.
    int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (needed <= 0)
        return needed;
    std::wstring buffer(static_cast<size_t>(needed), L'\0');
    int written = MultiByteToWideChar(codePage, 0, text, -1, &buffer[0], needed);
    if (written <= 0)
        return written;
    buffer.resize(std::min(buffer.find(L'\0'), static_cast<size_t>(written)));
    result = std::move(buffer);
    return written;
}

RcString MultiByteToCString(const char* bytes, int length, UINT codePage) {
    // The system call reports length 0 as an error, so empty input is answered before it.
    if (!bytes || length == 0 || (length < 0 && !*bytes))
        return RcString();
    int needed = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
    if (needed <= 0)
        return RcString();
    std::wstring buffer(static_cast<size_t>(needed), L'\0');
    int written = MultiByteToWideChar(codePage, 0, bytes, length, &buffer[0], needed);
    if (written <= 0)
        return RcString();
    // With length -1 the count includes the terminator.
    buffer.resize(std::min(buffer.find(L'\0'), static_cast<size_t>(written)));
    return RcString(std::move(buffer));
}

std::string WideToMultiByte(const std::wstring& text, UINT codePage) {
    // The converter takes an int length, so a longer text is refused before the cast could change
    // its value.
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX))
        return std::string();
    const int length = static_cast<int>(text.size());
    // Passing the length instead of -1 keeps embedded NULs and leaves the terminator out of the
    // count.
    int needed = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string bytes(static_cast<size_t>(needed), '\0');
    int written = WideCharToMultiByte(codePage, 0, text.data(), length, &bytes[0], needed, nullptr, nullptr);
    if (written <= 0)
        return std::string();
    bytes.resize(static_cast<size_t>(written));
    return bytes;
}

std::string WideToMultiByte(const wchar_t* text, UINT codePage) {
    // Null is tested first because constructing a std::wstring from a null pointer is undefined.
    return text ? WideToMultiByte(std::wstring(text), codePage) : std::string();
}

int ParseDecimal(const wchar_t* text) {
    if (!text)
        return 0;
    while (*text == L' ')
        ++text;
    bool negative = false;
    if (*text == L'-') {
        negative = true;
        ++text;
    }
    // The signs are accepted in this order only: "-+5" gives -5, while "+-5" stops at the "-" and
    // gives 0.
    if (*text == L'+')
        ++text;
    // Unsigned, so that overflow wraps instead of being undefined.
    unsigned value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text)
        value = value * 10u + static_cast<unsigned>(*text - L'0');
    // Negating while still unsigned also covers the lowest int: "-2147483648" comes out exactly.
    // "4294967297" wraps to 1.
    return static_cast<int>(negative ? 0u - value : value);
}

size_t GetWideLength(const wchar_t* text) {
    return text ? wcslen(text) : 0;
}

// The names come from fixed English tables, so the user's locale has no influence. The fields are
// written as they are with "GMT" behind them, so the caller must pass UTC.
std::wstring FormatHttpDate(const SYSTEMTIME& time) {
    static const wchar_t* const kDays[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    static const wchar_t* const kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                             L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    const wchar_t* day = time.wDayOfWeek < 7 ? kDays[time.wDayOfWeek] : L"???";
    // SYSTEMTIME counts months from 1 but days of the week from 0 (Sunday), hence the - 1 here
    // alone.
    const wchar_t* month = time.wMonth >= 1 && time.wMonth <= 12 ? kMonths[time.wMonth - 1] : L"???";
    return WFormat(L"%s, %.2u %s %.4u %.2u:%.2u:%.2u GMT", day, static_cast<unsigned>(time.wDay), month,
                   static_cast<unsigned>(time.wYear), static_cast<unsigned>(time.wHour),
                   static_cast<unsigned>(time.wMinute), static_cast<unsigned>(time.wSecond));
}
