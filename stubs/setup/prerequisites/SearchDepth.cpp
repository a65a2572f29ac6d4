/*
 * Scans the digits behind the last "?" and returns the untouched text as the path as soon as
 * another character turns up.
 */
#include "stubs/setup/prerequisites/SearchDepth.h"

#include <climits>

SearchDepth SplitSearchDepth(const RcString& text) {
    SearchDepth depth;
    depth.path = text;
    const int mark = text.ReverseFind(L'?');
    if (mark < 0) return depth;
    long long levels = 0;
    for (int i = mark + 1; i < text.GetLength(); ++i) {
        const wchar_t ch = text[i];
        if (ch < L'0' || ch > L'9') return depth;
        // Growth stops at INT_MAX or above, so a long digit run cannot overflow levels.
        if (levels < INT_MAX) levels = levels * 10 + (ch - L'0');
    }
    depth.path = text.Left(mark);
    depth.levels = levels > INT_MAX ? INT_MAX : static_cast<int>(levels);
    return depth;
}
