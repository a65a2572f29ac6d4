#pragma once
// The row visitor of a tab host's ControlEvent rows (Dialog_, Control_,
// Event, Argument, Condition, Ordering): gathers the pages and the highest
// Ordering. Used on the UI thread while "TwTabPage" is "1".
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include <cstdint>
#include <string>
#include <vector>

class MsiDbSupport;

class TabPageReader : public TableRowVisitor {
public:
    // dbSupport is borrowed and may be null (no condition holds then).
    explicit TabPageReader(MsiDbSupport* dbSupport);

    // A "SpawnDialog" row whose condition holds (empty counts as true) and
    // whose Argument is an installer identifier adds a page: its name, and
    // as title the page dialog's Title formatted in the installation, or the
    // name when that is empty. Every row raises the highest ordering. True.
    bool OnRow(const std::vector<std::wstring>& values) override;
    // Empties the pages and the highest ordering.
    void Clear();

    const std::vector<std::wstring>& GetTitles() const { return titles_; }
    const std::vector<std::wstring>& GetNames() const { return names_; }
    uint16_t GetHighestOrdering() const { return highestOrdering_; }
    // One more than the highest ordering, which it becomes.
    uint16_t NextOrdering() { return ++highestOrdering_; }

    // Leading white space, an optional sign and the leading digits as an
    // integer cut to 16 bits; 0 without digits.
    static uint16_t ParseOrdering(const std::wstring& text);

private:
    MsiDbSupport* dbSupport_;
    std::vector<std::wstring> titles_;
    std::vector<std::wstring> names_;
    uint16_t highestOrdering_ = 0;
};
