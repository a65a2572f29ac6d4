#pragma once
// Evaluates the search criteria of one prerequisite. A short-lived object
// made for one evaluation.
//
// Criteria are combined in order: Operator 0 needs all of them, 1 any of
// them, any other Operator keeps its starting answer (false) and looks at
// every criterion. The evaluation stops as soon as the answer is decided
// (Operator 0 at the first false, every other at the first true). A
// criterion of a type outside 0 to 12 looks at nothing and holds.
#include "stubs/setup/bootstrapper/Prerequisite.h"
#include "stubs/setup/prerequisites/VersionRange.h"
#include <cstdint>
#include <vector>

class SetupOptions;

enum SearchTypeKind : int32_t {
    kSearchFileVersion = 0,            // versions of a file ("path[?levels]")
    kSearchRegistrySubkeys = 1,        // names of a key's subkeys
    kSearchRegistryValue = 2,          // a value read as text, any type
    kSearchProductCode = 3,            // version of an installed product
    kSearchUpgradeCode = 4,            // versions of the related products
    kSearchRegistryKeyExists = 5,
    kSearchRegistryKeyMissing = 6,
    kSearchRegistryValueExists = 7,
    kSearchRegistryValueMissing = 8,
    kSearchRegistryContent = 9,        // a value's text against RefContent
    kSearchProbeProgram = 10,          // a payload program that exits with 0
    kSearchComponent = 11,             // a component installed local or source
    kSearchRegistryValueNames = 12,    // names of a key's values
    kSearchLastKnownType = 12,
};

class PrerequisiteSearch {
public:
    PrerequisiteSearch() = default;
    PrerequisiteSearch(const PrerequisiteSearch&) = delete;
    PrerequisiteSearch& operator=(const PrerequisiteSearch&) = delete;

    // Clears results and appends one result per evaluated criterion, with
    // what it found and its own answer. With no criteria: true for Operator
    // 0, false otherwise. use64BitView reads the 64-bit registry view on
    // 64-bit Windows (value names: always) and switches file-system
    // redirection off for file searches. options resolves the probe programs
    // of the payload. Never throws on a missing file, key, value, product,
    // component or program: each is "not found".
    bool Evaluate(const std::vector<SearchCriterion>& criteria, std::vector<PrerequisiteSearchResult>& results,
                  int32_t op, bool use64BitView, SetupOptions& options, int index);

private:
    bool EvaluateCriterion(const SearchCriterion& criterion, PrerequisiteSearchResult& result);
    bool RunProbe(const SearchCriterion& criterion);

    SetupOptions* options_ = nullptr;
    bool use64BitView_ = false;
    VersionRange range_;
};
