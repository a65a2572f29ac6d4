/*
 * Implements a copy-on-write wide string with int positions on top of a shared std::wstring.
 * Reading goes through Str, which supplies a static empty text when data_ is null; editing in
 * place goes through Mutable, which first gives the object its own copy if the text is shared.
 * Formatting and resource loading build a complete new text and then assign it.
 */
#include "platform/core/RcString.h"
#include "platform/core/Printf.h"
#include "platform/core/ResourceModule.h"
#include <algorithm>
#include <cwctype>

namespace {
// The static outlives the calls, so Str can return a reference even when the object holds no text.
const std::wstring& EmptyText() {
    static const std::wstring empty;
    return empty;
}
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

// data_ stays null for a null or empty text, so nothing is allocated. An edit such as Delete can
// still leave data_ pointing to an empty text, so a null data_ is not the only form of an empty
// string.
RcString::RcString(const wchar_t* text) {
    if (text && *text)
        data_ = std::make_shared<std::wstring>(text);
}
// Takes exactly length characters, so text needs no terminator; LoadString relies on that.
RcString::RcString(const wchar_t* text, int length) {
    if (text && length > 0)
        data_ = std::make_shared<std::wstring>(text, static_cast<size_t>(length));
}
RcString::RcString(const std::wstring& text) {
    if (!text.empty())
        data_ = std::make_shared<std::wstring>(text);
}
RcString::RcString(std::wstring&& text) {
    if (!text.empty())
        data_ = std::make_shared<std::wstring>(std::move(text));
}
RcString::RcString(wchar_t ch, int repeat) {
    if (repeat > 0)
        data_ = std::make_shared<std::wstring>(static_cast<size_t>(repeat), ch);
}

const std::wstring& RcString::Str() const { return data_ ? *data_ : EmptyText(); }

// Call this before changing characters. When use_count is above one the text is copied and the
// other holders keep the old one, so a reference taken from Str earlier may no longer be this
// object's text.
std::wstring& RcString::Mutable() {
    if (!data_)
        data_ = std::make_shared<std::wstring>();
    else if (data_.use_count() > 1)
        data_ = std::make_shared<std::wstring>(*data_);
    return *data_;
}

// index must lie between 0 and the length minus one.
void RcString::SetAt(int index, wchar_t ch) { Mutable()[static_cast<size_t>(index)] = ch; }

int RcString::Find(wchar_t ch, int start) const {
    if (start < 0 || start >= GetLength())
        return -1;
    size_t p = Str().find(ch, static_cast<size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}
int RcString::Find(const wchar_t* sub, int start) const {
    // start may equal the length here, unlike in the character search, so an empty sub is found at
    // the very end.
    if (!sub || start < 0 || start > GetLength())
        return -1;
    size_t p = Str().find(sub, static_cast<size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}
int RcString::ReverseFind(wchar_t ch) const {
    size_t p = Str().rfind(ch);
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}
int RcString::FindOneOf(const wchar_t* chars) const {
    if (!chars)
        return -1;
    size_t p = Str().find_first_of(chars);
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

RcString RcString::Mid(int first) const { return Mid(first, GetLength()); }
RcString RcString::Mid(int first, int count) const {
    int len = GetLength();
    first = Clamp(first, 0, len);
    // count is clamped after first because the room left depends on it: on "abcde", Mid(3, 9) cuts
    // count to 2 and gives "de", and a first of 9 becomes 5 and gives an empty text.
    count = Clamp(count, 0, len - first);
    if (first == 0 && count == len)
        return *this;
    return RcString(Str().substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}
RcString RcString::Left(int count) const { return Mid(0, count); }
RcString RcString::Right(int count) const {
    int len = GetLength();
    count = Clamp(count, 0, len);
    return Mid(len - count, count);
}

// Both comparisons take null as an empty text and stop at the first null character.
int RcString::Compare(const wchar_t* other) const { return wcscmp(GetString(), other ? other : L""); }
int RcString::CompareNoCase(const wchar_t* other) const { return _wcsicmp(GetString(), other ? other : L""); }

RcString& RcString::MakeUpper() {
    if (!IsEmpty()) {
        std::wstring& s = Mutable();
        CharUpperBuffW(&s[0], static_cast<DWORD>(s.size()));
    }
    return *this;
}
RcString& RcString::MakeLower() {
    if (!IsEmpty()) {
        std::wstring& s = Mutable();
        CharLowerBuffW(&s[0], static_cast<DWORD>(s.size()));
    }
    return *this;
}
RcString& RcString::Trim() { return TrimLeft().TrimRight(); }
RcString& RcString::Trim(const wchar_t* chars) { return TrimLeft(chars).TrimRight(chars); }
RcString& RcString::TrimLeft(const wchar_t* chars) {
    // A text made up wholly of chars becomes empty. When nothing has to go, Mutable is not called
    // and a shared text stays shared.
    size_t p = Str().find_first_not_of(chars);
    if (p == std::wstring::npos)
        Empty();
    else if (p > 0)
        Mutable().erase(0, p);
    return *this;
}
RcString& RcString::TrimRight(const wchar_t* chars) {
    size_t p = Str().find_last_not_of(chars);
    if (p == std::wstring::npos)
        Empty();
    else if (p + 1 < Str().size())
        Mutable().erase(p + 1);
    return *this;
}

int RcString::Replace(const wchar_t* from, const wchar_t* to) {
    if (!from || !*from || IsEmpty())
        return 0;
    // Copies are taken because from or to may point into this string, which the loop below
    // rewrites.
    std::wstring f(from), t(to ? to : L"");
    // Looking first spares a shared text the copy in Mutable when there is no match.
    if (Str().find(f) == std::wstring::npos)
        return 0;
    std::wstring& s = Mutable();
    int n = 0;
    // The search goes on behind the inserted text, so a replacement that contains from is not
    // replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
    for (size_t p = s.find(f); p != std::wstring::npos; p = s.find(f, p + t.size())) {
        s.replace(p, f.size(), t);
        ++n;
    }
    return n;
}
int RcString::Replace(wchar_t from, wchar_t to) {
    int n = static_cast<int>(std::count(Str().begin(), Str().end(), from));
    // The two Mutable calls may run in either order: the first detaches the text and the second
    // returns that same text, so the iterators belong together.
    if (n)
        std::replace(Mutable().begin(), Mutable().end(), from, to);
    return n;
}
int RcString::Remove(wchar_t ch) {
    int n = static_cast<int>(std::count(Str().begin(), Str().end(), ch));
    if (n) {
        std::wstring& s = Mutable();
        s.erase(std::remove(s.begin(), s.end(), ch), s.end());
    }
    return n;
}
int RcString::Insert(int index, const wchar_t* text) {
    // A negative index inserts at the front, one past the end appends.
    index = Clamp(index, 0, GetLength());
    if (text && *text)
        Mutable().insert(static_cast<size_t>(index), text);
    return GetLength();
}
int RcString::Delete(int index, int count) {
    int len = GetLength();
    // Unlike in Insert, an index out of range changes nothing. count is cut to what follows index:
    // Delete(3, 10) on five characters removes two.
    if (index >= 0 && index < len && count > 0)
        Mutable().erase(static_cast<size_t>(index), static_cast<size_t>(Clamp(count, 0, len - index)));
    return GetLength();
}

// The new text is complete before it is assigned, so the arguments may point into this string.
void RcString::FormatV(const wchar_t* format, va_list args) { *this = WFormatV(format, args); }
void RcString::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}
void RcString::AppendFormat(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring more = WFormatV(format, args);
    va_end(args);
    *this += more.c_str();
}
void RcString::Format(UINT formatId, ...) {
    RcString format;
    // A missing resource leaves format empty, and the result is then empty too.
    format.LoadString(formatId);
    va_list args;
    va_start(args, formatId);
    FormatV(format.GetString(), args);
    va_end(args);
}

bool RcString::LoadString(UINT id) { return LoadString(GetResourceModule(), id); }
bool RcString::LoadString(HMODULE module, UINT id) {
    // A length query first (the string resource is not terminated), then a copy.
    const wchar_t* raw = nullptr;
    // With a size of 0 the call stores a pointer to the resource itself in raw, hence the cast,
    // and returns the length.
    int len = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&raw), 0);
    if (len <= 0 || !raw) {
        Empty();
        return false;
    }
    *this = RcString(raw, len);
    return true;
}

// Gives writable room for at least minLength characters, filled up with nulls. ReleaseBuffer has
// to follow: after GetBuffer(260) and writing "abc" the size stays 260 until ReleaseBuffer(-1)
// finds the null and cuts it to 3.
wchar_t* RcString::GetBuffer(int minLength) {
    std::wstring& s = Mutable();
    if (minLength > static_cast<int>(s.size()))
        s.resize(static_cast<size_t>(minLength));
    return &s[0];
}
void RcString::ReleaseBuffer(int newLength) {
    std::wstring& s = Mutable();
    if (newLength < 0)
        newLength = static_cast<int>(wcsnlen(s.c_str(), s.size()));
    // The clamp means that a newLength beyond the buffer never makes the text grow.
    s.resize(static_cast<size_t>(Clamp(newLength, 0, static_cast<int>(s.size()))));
}

// Assigning the string's own pointer changes nothing. A pointer further inside it works too, since
// the new text is built before data_ lets go of the old one.
RcString& RcString::operator=(const wchar_t* text) {
    if (!text || !*text)
        Empty();
    else if (text != GetString())
        data_ = std::make_shared<std::wstring>(text);
    return *this;
}
RcString& RcString::operator=(const std::wstring& text) {
    if (text.empty())
        Empty();
    else
        data_ = std::make_shared<std::wstring>(text);
    return *this;
}
RcString& RcString::operator+=(const RcString& other) {
    // An empty left side shares the other text instead of copying it; Mutable separates the two at
    // the next edit.
    if (IsEmpty())
        data_ = other.data_;
    else if (!other.IsEmpty()) {
        std::wstring copy = other.Str();  // other may be *this
        Mutable() += copy;
    }
    return *this;
}
RcString& RcString::operator+=(const wchar_t* text) {
    if (text && *text) {
        // text may point into this string, so it is copied before the append can move the
        // characters.
        std::wstring copy(text);
        Mutable() += copy;
    }
    return *this;
}
RcString& RcString::operator+=(wchar_t ch) {
    Mutable() += ch;
    return *this;
}

// The operators append to r, and Mutable detaches r from a shared text first, so the operands keep
// their contents.
RcString operator+(const RcString& a, const RcString& b) { RcString r(a); r += b; return r; }
RcString operator+(const RcString& a, const wchar_t* b) { RcString r(a); r += b; return r; }
RcString operator+(const wchar_t* a, const RcString& b) { RcString r(a); r += b; return r; }
RcString operator+(const RcString& a, wchar_t b) { RcString r(a); r += b; return r; }
