#pragma once
// Reads the cost texts of the action-cost rows: the ActionUnit of a row (a
// count of cost units, or with a "." a fraction of the execute phase) and the
// decimal integers of ActionCountFlags and of counted table columns. Pure:
// no I/O, no locale, nothing throws; every text gives a result.
#include <cstdint>
#include <string>

class ActionUnitParser {
public:
    struct Unit {
        bool isFraction = false;  // the text holds a "."
        int64_t count = 0;        // cost units per counted row; 0 for a fraction
        double fraction = 0.0;    // in [0, 1); 0 for a count
    };

    // A text with a "." anywhere is a fraction: the digits right after the
    // first "." (up to the first other character) as a decimal integer divided
    // by 10 to the power of their number (".7" and "1.7" are 0.7, ".25" 0.25),
    // digits past the 15th left out; what stands before the "." is ignored;
    // no digits give 0. Any other text
    // is a count read by ReadInteger.
    static Unit Parse(const std::wstring& text);

    // True when the text holds a ".".
    static bool IsFraction(const std::wstring& text);

    // The leading decimal integer: blanks (space, tab) skipped, one optional
    // "+" or "-", then digits up to the first other character. 0 when there
    // are no digits; past the signed 64-bit range the nearest limit.
    static int64_t ReadInteger(const std::wstring& text);

    // The fraction part alone (see Parse); 0 for a text without ".".
    static double ReadFraction(const std::wstring& text);
};
