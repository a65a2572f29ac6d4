#pragma once
// The folder depth of a file search: "path?N" also searches N folder levels
// below the path's folder.
#include "platform/core/RcString.h"

struct SearchDepth {
    RcString path;   // the text before the last "?"
    int levels = 0;  // N, 0 when absent
};

// Splits text at its last "?" when only decimal digits follow it (none at
// all: 0 levels); otherwise the whole text is the path. A number too large
// for an int counts as INT_MAX levels. Pure.
SearchDepth SplitSearchDepth(const RcString& text);
