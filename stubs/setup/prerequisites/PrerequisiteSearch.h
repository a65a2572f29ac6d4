#pragma once
// Evaluates the search criteria of one prerequisite. A short-lived object
// made for one evaluation (zero-initialised, on the caller's stack).
//
// Criteria are combined in order: Operator 0 needs all of them, 1 any of
// them, and the evaluation stops as soon as the result is decided. Only the
// registry presence tests are searched so far (types 5 key exists, 6 key
// missing, 7 value exists, 8 value missing, path "ROOT\key[\value]"); the
// other types 0 to 12 count as not found, and types outside 0 to 12 hold.
#include "stubs/setup/bootstrapper/Prerequisite.h"
#include <cstdint>
#include <vector>

class SetupOptions;

enum SearchTypeKind : int32_t {
    kSearchRegistryKeyExists = 5,
    kSearchRegistryKeyMissing = 6,
    kSearchRegistryValueExists = 7,
    kSearchRegistryValueMissing = 8,
    kSearchProbeProgram = 10,
    kSearchLastKnownType = 12,
};

class PrerequisiteSearch {
public:
    PrerequisiteSearch() = default;

    // Clears results and appends one result per evaluated criterion. With no
    // criteria: true for Operator 0, false otherwise. use64BitView reads the
    // 64-bit registry view on 64-bit Windows. options and index name the
    // prerequisite for probe programs. Never throws on a missing key or value.
    bool Evaluate(const std::vector<SearchCriterion>& criteria, std::vector<PrerequisiteSearchResult>& results,
                  int32_t op, bool use64BitView, SetupOptions& options, int index);

private:
    bool EvaluateCriterion(const SearchCriterion& criterion, PrerequisiteSearchResult& result);

    bool use64BitView_ = false;
};
