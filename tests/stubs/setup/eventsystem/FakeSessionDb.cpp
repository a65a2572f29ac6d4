/*
 * Answers session queries out of public maps that a test fills beforehand, and logs table reads
 * and property writes for checking afterwards. FormatText takes its values through GetProperty, so
 * a successful SetProperty shows up in later texts. Conditions are looked up by their whole text
 * and not worked out from the properties, so changing a property leaves their answers as they
 * were.
 */
#include "tests/stubs/setup/eventsystem/FakeSessionDb.h"

#include "stubs/setup/eventsystem/TableRowVisitor.h"

void FakeSessionDb::AddFeature(const std::wstring& name, int installed, int action) {
    tables[L"Feature"].push_back({{L"Feature", name}});
    featureStates[name] = {installed, action};
}

std::wstring FakeSessionDb::GetProperty(const std::wstring& name) {
    auto found = properties.find(name);
    return found == properties.end() ? std::wstring() : found->second;
}

bool FakeSessionDb::ReadTable(const std::wstring& table, const wchar_t* const* columns, const wchar_t* const*,
                              const wchar_t* where, TableRowVisitor* visitor, const QueryParameters& parameters) {
    // Logged before the lookup, so reads of missing tables are recorded too; a null where is
    // logged as an empty text.
    TableCall call{table, {}, where ? where : L"", parameters};
    for (const wchar_t* const* column = columns; column && *column; ++column)
        call.columns.push_back(*column);
    tableCalls.push_back(call);
    auto found = tables.find(table);
    // A table without rows answers like a missing one: false, with no call to the visitor.
    if (found == tables.end() || found->second.empty())
        return false;
    for (const auto& row : found->second) {
        std::vector<std::wstring> values;
        for (const std::wstring& column : call.columns) {
            auto cell = row.find(column);
            values.push_back(cell == row.end() ? std::wstring() : cell->second);
        }
        // A visitor that stops early still counts as a successful read.
        if (!visitor->OnRow(values))
            break;
    }
    return true;
}

bool FakeSessionDb::SetProperty(const std::wstring& name, const std::wstring& value) {
    setPropertyCalls.emplace_back(name, value);
    if (refuseSetProperty || name.empty())
        return false;
    properties[name] = value;
    return true;
}

bool FakeSessionDb::EvaluateCondition(const std::wstring& condition) {
    if (condition.empty())
        return true;
    auto found = conditions.find(condition);
    return found != conditions.end() && found->second;
}

bool FakeSessionDb::GetFeatureState(const std::wstring& feature, int& installed, int& action) {
    auto found = featureStates.find(feature);
    if (found == featureStates.end())
        return false;
    installed = found->second.first;
    action = found->second.second;
    return true;
}

std::wstring FakeSessionDb::FormatText(const std::wstring& text) {
    std::wstring result;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find(L'[', at);
        // Without an opening bracket close is npos as well, so one check covers both plain text
        // and an unclosed bracket.
        const size_t close = open == std::wstring::npos ? open : text.find(L']', open);
        if (close == std::wstring::npos) {
            result += text.substr(at);
            break;
        }
        result += text.substr(at, open - at);
        // With NAME set to x, "a[NAME]b" becomes "axb"; the inserted value is not scanned for
        // brackets again.
        result += GetProperty(text.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return result;
}
