/*
 * Turns ControlEvent rows into two parallel lists, page names and tab titles, and keeps the
 * largest Ordering met on the way. Results pile up from row to row until Clear, so a second
 * reading without it adds to the first.
 */
#include "stubs/setup/controls/TabPageReader.h"

#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/IsInstallerIdentifier.h"
#include <cwctype>

namespace {

enum Column { kDialog, kControl, kEvent, kArgument, kCondition, kOrdering, kColumnCount };

}  // namespace

TabPageReader::TabPageReader(MsiDbSupport* dbSupport) : dbSupport_(dbSupport) {}

void TabPageReader::Clear() {
    titles_.clear();
    names_.clear();
    highestOrdering_ = 0;
}

// Digits gather in 32 unsigned bits, where overflow wraps instead of being undefined, and the cast
// keeps the low 16: "-2" gives 65534 and "65537" gives 1.
uint16_t TabPageReader::ParseOrdering(const std::wstring& text) {
    size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    uint32_t value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        value = value * 10u + static_cast<uint32_t>(text[at] - L'0');
    return static_cast<uint16_t>(negative ? 0u - value : value);
}

bool TabPageReader::OnRow(const std::vector<std::wstring>& values) {
    // A row that is too short is skipped but does not end the reading; past this test each column
    // index is in range.
    if (values.size() < kColumnCount)
        return true;
    const std::wstring& page = values[kArgument];
    // A page name goes into quoted conditions: only an identifier is safe there.
    if (values[kEvent] == L"SpawnDialog" && dbSupport_ && dbSupport_->EvaluateCondition(values[kCondition]) &&
        IsInstallerIdentifier(page)) {
        const MSIHANDLE session = dbSupport_->GetSessionHandle();
        std::wstring title = FormatInstallerText(GetTableValue(session, L"Dialog", L"Dialog", L"Title", page), session);
        // Both lists grow together, so one index finds a page's name and its title.
        names_.push_back(page);
        titles_.push_back(title.empty() ? page : title);
    }
    const uint16_t ordering = ParseOrdering(values[kOrdering]);
    if (ordering > highestOrdering_)
        highestOrdering_ = ordering;
    return true;
}
