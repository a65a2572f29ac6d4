#pragma once
// The setup side's wide string: reference-counted with copy-on-write, so that
// texts passed around by value share one buffer until one copy changes.
// Positions are character indexes; -1 means "not found".
#include <windows.h>
#include <cstdarg>
#include <memory>
#include <string>

class RcString {
public:
    RcString() = default;
    RcString(const wchar_t* text);  // null gives an empty text
    RcString(const wchar_t* text, int length);
    RcString(const std::wstring& text);
    RcString(std::wstring&& text);
    RcString(wchar_t ch, int repeat = 1);

    int GetLength() const { return static_cast<int>(Str().size()); }
    bool IsEmpty() const { return Str().empty(); }
    const wchar_t* GetString() const { return Str().c_str(); }
    operator const wchar_t*() const { return GetString(); }
    const std::wstring& Std() const { return Str(); }
    wchar_t GetAt(int index) const { return Str()[static_cast<size_t>(index)]; }
    wchar_t operator[](int index) const { return GetAt(index); }
    void SetAt(int index, wchar_t ch);
    void Empty() { data_.reset(); }

    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t* chars) const;

    // Substrings; counts and positions outside the text are clamped.
    RcString Mid(int first) const;
    RcString Mid(int first, int count) const;
    RcString Left(int count) const;
    RcString Right(int count) const;

    int Compare(const wchar_t* other) const;
    int CompareNoCase(const wchar_t* other) const;

    RcString& MakeUpper();
    RcString& MakeLower();
    RcString& Trim();
    RcString& Trim(const wchar_t* chars);
    RcString& TrimLeft(const wchar_t* chars = L" \t\r\n");
    RcString& TrimRight(const wchar_t* chars = L" \t\r\n");
    // Replaces every occurrence; returns the number of replacements.
    int Replace(const wchar_t* from, const wchar_t* to);
    int Replace(wchar_t from, wchar_t to);
    int Remove(wchar_t ch);
    int Insert(int index, const wchar_t* text);
    int Delete(int index, int count = 1);

    // printf-style formatting with the program's printf family.
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);
    void AppendFormat(const wchar_t* format, ...);
    // Uses the string resource id of the current resource module as format.
    void Format(UINT formatId, ...);
    // Loads the string resource id of the current resource module; false when missing.
    bool LoadString(UINT id);
    bool LoadString(HMODULE module, UINT id);

    // Raw buffer access for system calls: GetBuffer(n) gives room for n
    // characters plus a terminator; ReleaseBuffer(-1) takes the length up to
    // the first NUL.
    wchar_t* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

    RcString& operator=(const wchar_t* text);
    RcString& operator=(const std::wstring& text);
    RcString& operator+=(const RcString& other);
    RcString& operator+=(const wchar_t* text);
    RcString& operator+=(wchar_t ch);

    friend RcString operator+(const RcString& a, const RcString& b);
    friend RcString operator+(const RcString& a, const wchar_t* b);
    friend RcString operator+(const wchar_t* a, const RcString& b);
    friend RcString operator+(const RcString& a, wchar_t b);
    friend bool operator==(const RcString& a, const RcString& b) { return a.Str() == b.Str(); }
    friend bool operator==(const RcString& a, const wchar_t* b) { return a.Compare(b) == 0; }
    friend bool operator==(const wchar_t* a, const RcString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const RcString& a, const RcString& b) { return !(a == b); }
    friend bool operator!=(const RcString& a, const wchar_t* b) { return !(a == b); }
    friend bool operator<(const RcString& a, const RcString& b) { return a.Str() < b.Str(); }

private:
    const std::wstring& Str() const;
    std::wstring& Mutable();

    std::shared_ptr<std::wstring> data_;
};
