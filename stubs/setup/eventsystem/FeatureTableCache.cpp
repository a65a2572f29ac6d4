/*
 * Copies four tables into one static set of containers and answers lookups, ancestor checks and
 * level updates from it. Load runs one row reader per table; the condition reader looks up records
 * that the feature reader has made, so Feature must be read before Condition. The map owns the
 * records, and the ordered list only points at them. ApplyLevelConditions evaluates the kept
 * conditions again without reading the tables.
 */
#include "stubs/setup/eventsystem/FeatureTableCache.h"

#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include <climits>
#include <cwctype>
#include <memory>
#include <unordered_map>

namespace {

struct CacheContents {
    // Owns the records; unique_ptr keeps them in place while the map grows.
    std::unordered_map<std::wstring, std::unique_ptr<FeatureRecord>> features;
    // Borrowed pointers into features, one for each Feature row read, so they must not outlive
    // that map's records.
    std::vector<FeatureRecord*> ordered;
    std::vector<PrerequisiteRow> prerequisites;
    std::unordered_map<std::wstring, std::wstring> uiTexts;
};

CacheContents& Contents() {
    static CacheContents contents;
    return contents;
}

// Returns a reference, so the row must outlive its use; an index past the end gives the shared
// empty string.
const std::wstring& At(const std::vector<std::wstring>& values, size_t index) {
    static const std::wstring empty;
    return index < values.size() ? values[index] : empty;
}

class FeatureRowReader : public TableRowVisitor {
public:
    bool OnRow(const std::vector<std::wstring>& values) override {
        CacheContents& contents = Contents();
        // Makes an empty slot for a new name; a known name gives its existing record, which the
        // block below leaves as it is.
        std::unique_ptr<FeatureRecord>& slot = contents.features[At(values, 0)];
        if (!slot) {
            slot = std::make_unique<FeatureRecord>();
            slot->Feature = At(values, 0);
            slot->Feature_Parent = At(values, 1);
            slot->Title = At(values, 2);
            slot->Description = At(values, 3);
            slot->Display = FeatureTableCache::ParseNumber(At(values, 4));
            slot->Level = FeatureTableCache::ParseNumber(At(values, 5));
            slot->Directory_ = At(values, 6);
        }
        // Runs for a known record too, so the list can be longer than the map.
        contents.ordered.push_back(slot.get());
        return true;
    }
};

class PrerequisiteRowReader : public TableRowVisitor {
public:
    bool OnRow(const std::vector<std::wstring>& values) override {
        Contents().prerequisites.push_back(
            PrerequisiteRow{At(values, 0), At(values, 1), At(values, 2), At(values, 3), At(values, 4), At(values, 5)});
        return true;
    }
};

class ConditionRowReader : public TableRowVisitor {
public:
    explicit ConditionRowReader(MsiDbSupport* db) : db_(db) {}
    bool OnRow(const std::vector<std::wstring>& values) override {
        FeatureRecord* record = FeatureTableCache::FindFeature(At(values, 0));
        if (!record)
            return true;
        const int32_t level = FeatureTableCache::ParseNumber(At(values, 1));
        const std::wstring& condition = At(values, 2);
        // Evaluated for each row, even one whose level is already listed, so the last true row
        // sets Level.
        if (db_->EvaluateCondition(condition))
            record->Level = level;
        for (const LevelCondition& entry : record->LevelConditions) {
            if (entry.level == level)
                return true;
        }
        record->LevelConditions.push_back(LevelCondition{level, condition});
        return true;
    }

private:
    MsiDbSupport* db_;
};

class UiTextRowReader : public TableRowVisitor {
public:
    bool OnRow(const std::vector<std::wstring>& values) override {
        // emplace does not overwrite, so the first text of a key stays.
        Contents().uiTexts.emplace(At(values, 0), At(values, 1));
        return true;
    }
};

}  // namespace

void FeatureTableCache::Load(MsiDbSupport* db) {
    if (!db)
        return;
    // The readers take values by position, so a column moved here needs its index in the reader
    // changed as well.
    static const wchar_t* const kFeatureColumns[] = {L"Feature", L"Feature_Parent", L"Title",    L"Description",
                                                     L"Display", L"Level",          L"Directory_", nullptr};
    static const wchar_t* const kFeatureOrder[] = {L"Display", nullptr};
    FeatureRowReader features;
    db->ReadTable(L"Feature", kFeatureColumns, kFeatureOrder, nullptr, &features);

    static const wchar_t* const kPrerequisiteColumns[] = {L"Options",     L"Feature_",  L"MissingCondition",
                                                          L"DisplayName", L"PrereqKey", L"Sequence", nullptr};
    // Rows are appended, so without this a second Load would double them.
    Contents().prerequisites.clear();
    PrerequisiteRowReader prerequisites;
    db->ReadTable(L"TW_PreRequisite", kPrerequisiteColumns, nullptr, nullptr, &prerequisites);

    static const wchar_t* const kConditionColumns[] = {L"Feature_", L"Level", L"Condition", nullptr};
    ConditionRowReader conditions(db);
    db->ReadTable(L"Condition", kConditionColumns, nullptr, nullptr, &conditions);

    static const wchar_t* const kUiTextColumns[] = {L"Key", L"Text", nullptr};
    UiTextRowReader uiTexts;
    db->ReadTable(L"UIText", kUiTextColumns, nullptr, nullptr, &uiTexts);
}

void FeatureTableCache::Clear() {
    CacheContents& contents = Contents();
    // Emptied before the map destroys the records, so the list is not left with dangling pointers.
    contents.ordered.clear();
    contents.prerequisites.clear();
    contents.uiTexts.clear();
    contents.features.clear();
}

FeatureRecord* FeatureTableCache::FindFeature(const std::wstring& name) {
    CacheContents& contents = Contents();
    auto found = contents.features.find(name);
    return found == contents.features.end() ? nullptr : found->second.get();
}

const std::vector<FeatureRecord*>& FeatureTableCache::OrderedFeatures() { return Contents().ordered; }

const std::vector<PrerequisiteRow>& FeatureTableCache::PrerequisiteRows() { return Contents().prerequisites; }

std::wstring FeatureTableCache::LookupUiText(const std::wstring& key) {
    CacheContents& contents = Contents();
    auto found = contents.uiTexts.find(key);
    return found == contents.uiTexts.end() ? std::wstring() : found->second;
}

void FeatureTableCache::ClearPlacedFlags() {
    for (FeatureRecord* record : Contents().ordered)
        record->Placed = false;
}

void FeatureTableCache::ApplyLevelConditions(MsiDbSupport* db) {
    if (!db)
        return;
    for (auto& entry : Contents().features) {
        FeatureRecord& record = *entry.second;
        // There is no early exit: with entries for levels 0 and 3 both true, in that order, Level
        // ends as 3.
        for (const LevelCondition& condition : record.LevelConditions) {
            if (db->EvaluateCondition(condition.condition))
                record.Level = condition.level;
        }
    }
}

size_t FeatureTableCache::FeatureCount() { return Contents().features.size(); }

// Follows the parent names upwards; the feature's own Display and Level are not looked at.
bool FeatureTableCache::AncestorsShown(const FeatureRecord& feature) {
    // A chain of n cached features has at most n parent steps; one more
    // means a loop.
    const size_t limit = FeatureCount();
    const std::wstring* parent = &feature.Feature_Parent;
    for (size_t steps = 0; !parent->empty(); ++steps) {
        // With A and B each the other's parent, and nothing else cached, the limit is 2: from A,
        // step 0 finds B, step 1 finds A and step 2 gives null, so the answer is false.
        const FeatureRecord* ancestor = steps < limit ? FindFeature(*parent) : nullptr;
        if (!ancestor || ancestor->Display == 0 || ancestor->Level == 0)
            return false;
        parent = &ancestor->Feature_Parent;
    }
    return true;
}

// Takes one optional sign and then digits: " -12x" gives -12, and "+-5" gives 0 because the second
// sign is not a digit.
int32_t FeatureTableCache::ParseNumber(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Capped at 2147483648 after each digit so that a long number cannot overflow 64 bits. The
        // cap is one above INT32_MAX because "-2147483648" needs that magnitude; without the minus
        // sign the value becomes 2147483647 below.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
