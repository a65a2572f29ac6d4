#pragma once
// One cached Feature row. Owned by FeatureTableCache and valid until its
// Clear: trees keep pointers to records in their items.
#include "stubs/setup/eventsystem/LevelCondition.h"
#include <cstdint>
#include <string>
#include <vector>

struct FeatureRecord {
    std::wstring Feature;
    // Empty for a top-level feature.
    std::wstring Feature_Parent;
    std::wstring Title;
    std::wstring Description;
    // 0 hides the feature; odd shows it expanded; orders siblings.
    int32_t Display = 0;
    // 0 hides the feature; replaced by the level of a true Condition row.
    int32_t Level = 0;
    // Name of the directory property holding the feature's folder.
    std::wstring Directory_;
    // Set while a tree is built once the record has been dealt with.
    bool Placed = false;
    // One entry per distinct level of this feature's Condition rows, in the
    // order first read.
    std::vector<LevelCondition> LevelConditions;
};
