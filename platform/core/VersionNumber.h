#pragma once
// A dotted version of up to four unsigned parts (major.minor.build.revision).
#include <windows.h>
#include <string>

class VersionNumber {
public:
    VersionNumber() = default;
    VersionNumber(DWORD major, DWORD minor, DWORD build = 0, DWORD revision = 0)
        : parts{major, minor, build, revision} {}

    // Reads up to four runs of decimal digits, starting at the first digit;
    // any run of other characters separates them; parts not read are 0.
    // count becomes the number of parts read, or 5 when a fifth follows (it is
    // not read). Returns false for a null or empty text, a text without a
    // digit, or a part above 2147483647 (all parts are then 0).
    bool Parse(const wchar_t* text);
    // The parts up to the last one that is neither 0 nor 0xFFFF, at least two,
    // in unsigned decimal joined by "."; "0.0.0.0" when there is no such part.
    std::wstring ToString() const;

    // Compares all four parts in order: negative, 0 or positive.
    int Compare(const VersionNumber& other) const;
    friend bool operator==(const VersionNumber& a, const VersionNumber& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const VersionNumber& a, const VersionNumber& b) { return a.Compare(b) != 0; }
    friend bool operator<(const VersionNumber& a, const VersionNumber& b) { return a.Compare(b) < 0; }
    friend bool operator>(const VersionNumber& a, const VersionNumber& b) { return a.Compare(b) > 0; }
    friend bool operator<=(const VersionNumber& a, const VersionNumber& b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const VersionNumber& a, const VersionNumber& b) { return a.Compare(b) >= 0; }

    DWORD parts[4] = {0, 0, 0, 0};
    int count = 0;
};
