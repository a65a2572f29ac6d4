/*
 * Reads version texts into ranges and tests versions against them. Contains judges a single
 * version, CheckFoundVersions a list of texts, and the two differ in which bounds they treat as
 * absent.
 */
#include "stubs/setup/prerequisites/VersionRange.h"

namespace {

bool AllParts(const VersionNumber& version, DWORD part) {
    for (DWORD value : version.parts) {
        if (value != part) return false;
    }
    return true;
}

bool IsZero(const VersionNumber& version) {
    return AllParts(version, 0);
}

VersionNumber Parsed(const RcString& text) {
    VersionNumber version;
    version.Parse(text);  // a failed parse leaves all parts 0
    return version;
}

}  // namespace

VersionRange VersionRange::FromTexts(const RcString& minText, const RcString& maxText) {
    return VersionRange{Parsed(minText), Parsed(maxText)};
}

bool VersionRange::Contains(const VersionNumber& version) const {
    const bool hasMin = !IsZero(min) && !AllParts(min, 0xFFFF);
    const bool hasMax = !IsZero(max) && !AllParts(max, 0xFFFF);
    return (!hasMin || version >= min) && (!hasMax || version <= max);
}

bool CheckFoundVersions(const std::vector<RcString>& values, const VersionRange& range) {
    if (values.empty()) return false;
    // Without bounds the presence of a value is enough, even one that is no version.
    if (IsZero(range.min) && IsZero(range.max)) return true;
    for (const RcString& text : values) {
        const VersionNumber value = Parsed(text);
        if (IsZero(value)) continue;
        // Only an all-0 bound is absent here; one of all 65535 is compared as written, unlike in
        // Contains.
        if (!IsZero(range.min) && value < range.min) continue;
        if (IsZero(range.max) || value <= range.max) return true;
    }
    return false;
}
