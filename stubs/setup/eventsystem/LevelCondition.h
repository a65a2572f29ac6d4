#pragma once
// One level a Condition row of a feature can give it, with the first
// condition text read for that level.
#include <cstdint>
#include <string>

struct LevelCondition {
    int32_t level = 0;
    std::wstring condition;
};
