/*
 * Works out a feature's install state bits from the package's own tables. Read looks up the
 * Feature row, lists the components bound to the feature and gathers their Attributes, then hands
 * plain numbers to Derive, which needs no database. The two collectors copy table rows into
 * vectors, so each walk is finished before the next query starts.
 */
#include "stubs/setup/eventsystem/FeatureValidStates.h"

#include "stubs/setup/eventsystem/FeatureTableCache.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include <msi.h>

namespace {

constexpr int32_t kFeatureDisallowAdvertise = 0x8;
constexpr int32_t kFeatureUiDisallowAbsent = 0x10;
constexpr int32_t kComponentSourceOnly = 0x1;
constexpr int32_t kComponentOptional = 0x2;

// INSTALLSTATE_LOCAL is 3 and gives 8; INSTALLSTATE_SOURCE is 4 and gives 16. Pass no negative
// state such as INSTALLSTATE_UNKNOWN (-1): that shift is undefined.
constexpr int Bit(INSTALLSTATE state) { return 1 << state; }

// Every row's first value as a number.
class NumberCollector : public TableRowVisitor {
public:
    bool OnRow(const std::vector<std::wstring>& values) override {
        // A row without values still adds an entry, so an empty list means that no row was found.
        numbers.push_back(FeatureTableCache::ParseNumber(values.empty() ? std::wstring() : values[0]));
        return true;
    }
    std::vector<int32_t> numbers;
};

class TextCollector : public TableRowVisitor {
public:
    bool OnRow(const std::vector<std::wstring>& values) override {
        if (!values.empty())
            texts.push_back(values[0]);
        return true;
    }
    std::vector<std::wstring> texts;
};

}  // namespace

// Feature attributes 0x8 with components {1, 2}: no advertise bit, absent gives 4, the second
// component allows local (8), the first already allows source (16), together 28.
int FeatureValidStates::Derive(int32_t featureAttributes, const std::vector<int32_t>& componentAttributes) {
    bool allSourceOnly = !componentAttributes.empty();
    bool anySource = false;
    for (int32_t attributes : componentAttributes) {
        if ((attributes & kComponentSourceOnly) == 0)
            allSourceOnly = false;
        if (attributes & (kComponentSourceOnly | kComponentOptional))
            anySource = true;
    }
    int states = 0;
    if ((featureAttributes & kFeatureDisallowAdvertise) == 0)
        states |= Bit(INSTALLSTATE_ADVERTISED);
    if ((featureAttributes & kFeatureUiDisallowAbsent) == 0)
        states |= Bit(INSTALLSTATE_ABSENT);
    if (!allSourceOnly)
        states |= Bit(INSTALLSTATE_LOCAL);
    if (anySource)
        states |= Bit(INSTALLSTATE_SOURCE);
    return states;
}

bool FeatureValidStates::Read(MsiDbSupport* db, const std::wstring& feature, int& states) {
    if (!db)
        return false;
    static const wchar_t* const kAttributes[] = {L"Attributes", nullptr};
    NumberCollector featureRow;
    db->ReadTable(L"Feature", kAttributes, nullptr, L"`Feature` = ?", &featureRow, QueryParameters{feature});
    if (featureRow.numbers.empty())
        return false;

    static const wchar_t* const kComponent[] = {L"Component_", nullptr};
    TextCollector components;
    db->ReadTable(L"FeatureComponents", kComponent, nullptr, L"`Feature_` = ?", &components,
                  QueryParameters{feature});
    NumberCollector componentAttributes;
    // All components add to one collector; a name without a Component row adds nothing and so has
    // no influence on the result.
    for (const std::wstring& component : components.texts)
        db->ReadTable(L"Component", kAttributes, nullptr, L"`Component` = ?", &componentAttributes,
                      QueryParameters{component});
    states = Derive(featureRow.numbers.front(), componentAttributes.numbers);
    return true;
}
