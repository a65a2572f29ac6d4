/*
 * Reads the four texts of a column and picks one by the ends of a version range; because Read
 * fills gaps with the default, Choose needs no fallback.
 */
#include "stubs/setup/controls/ColumnTemplate.h"

#include "stubs/setup/eventsystem/MsiDbSupport.h"

ColumnTemplate ColumnTemplate::Read(MsiDbSupport* db, const std::wstring& key) {
    ColumnTemplate result;
    if (!db)
        return result;
    result.Default = db->GetUiText(key);
    auto variant = [&](const wchar_t* suffix) {
        std::wstring text = db->GetUiText(key + suffix);
        return text.empty() ? result.Default : text;
    };
    result.MinOnly = variant(L"MinOnly");
    result.MaxOnly = variant(L"MaxOnly");
    result.Exact = variant(L"Exact");
    return result;
}

const std::wstring& ColumnTemplate::Choose(const std::wstring& minimum, const std::wstring& maximum) const {
    if (minimum == maximum)
        return Exact;
    if (!minimum.empty() && !maximum.empty())
        return Default;
    // Exactly one end is set here: "10.0" with no maximum gives MinOnly.
    return maximum.empty() ? MinOnly : MaxOnly;
}
