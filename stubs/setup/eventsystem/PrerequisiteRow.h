#pragma once
// The texts of one TW_PreRequisite row, in the table's column order.
#include <string>

struct PrerequisiteRow {
    std::wstring Options;
    std::wstring Feature_;
    std::wstring MissingCondition;
    std::wstring DisplayName;
    std::wstring PrereqKey;
    std::wstring Sequence;
};
