#pragma once
// The UIText templates of one column of the prerequisite selector: the
// default and its variants for a version range given only by its minimum,
// only by its maximum, or by equal ends.
#include <string>

class MsiDbSupport;

class ColumnTemplate {
public:
    std::wstring Default;
    std::wstring MinOnly;
    std::wstring MaxOnly;
    std::wstring Exact;

    // The texts of key and of key + "MinOnly", "MaxOnly", "Exact"; an empty
    // variant takes the default. All empty for a null db.
    static ColumnTemplate Read(MsiDbSupport* db, const std::wstring& key);

    // Equal ends (both empty too): Exact; both set: Default; only the
    // maximum: MaxOnly; only the minimum: MinOnly.
    const std::wstring& Choose(const std::wstring& minimum, const std::wstring& maximum) const;
};
