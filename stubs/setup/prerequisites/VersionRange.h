#pragma once
// The VerMin..VerMax range of a search criterion and the version check of
// the values a criterion found.
#include "platform/core/RcString.h"
#include "platform/core/VersionNumber.h"
#include <vector>

struct VersionRange {
    VersionNumber min;
    VersionNumber max;

    // Both texts read as VersionNumber; an empty or digit-free text is 0.
    static VersionRange FromTexts(const RcString& minText, const RcString& maxText);

    // The file search's stop test: min <= version <= max, where a bound whose
    // four parts are all 0 or all 65535 is absent.
    bool Contains(const VersionNumber& version) const;
};

// The answer of a version-checked criterion (file, subkey, value, product
// and value-name searches). No values: false. Both bounds all 0: true.
// Otherwise true when a value that is not 0.0.0.0 lies in the range (a bound
// of all 0 is absent, bounds inclusive). Pure.
bool CheckFoundVersions(const std::vector<RcString>& values, const VersionRange& range);
