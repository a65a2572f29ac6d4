#pragma once
// The valid install states of a feature worked out from the package's own
// tables, for installers whose MsiGetFeatureValidStatesW does not look at
// them (Wine answers "local only", 0x8, for every name, even unknown ones).
// Bits as MsiGetFeatureValidStatesW gives them: 1 << INSTALLSTATE_x.
#include <cstdint>
#include <string>
#include <vector>

class MsiDbSupport;

class FeatureValidStates {
public:
    FeatureValidStates() = delete;

    // The bits from the Feature row's Attributes and the Attributes of the
    // feature's own components (FeatureComponents): advertise unless
    // DisallowAdvertise (0x8); absent unless UIDisallowAbsent (0x10); local
    // unless every component is SourceOnly (0x1), so a feature without
    // components may be local; source when one component is SourceOnly or
    // Optional (0x2).
    static int Derive(int32_t featureAttributes, const std::vector<int32_t>& componentAttributes);
    // Reads those rows through db (values bound, never pasted) and derives;
    // false, states untouched, when the feature has no Feature row.
    static bool Read(MsiDbSupport* db, const std::wstring& feature, int& states);

    // The answer of an installer that ignores the tables: only local.
    static constexpr int kLocalOnly = 1 << 3;
};
