/*
 * Builds map entries from rows, using the tokenizer's callbacks to collect property names. OnRow
 * goes through MakeEntry, which can also be called alone to get an entry without storing it.
 */
#include "stubs/setup/eventsystem/ControlConditionReader.h"

#include "stubs/setup/eventsystem/ConditionTokenizer.h"
#include "stubs/setup/eventsystem/ControlConditionMap.h"

namespace {

std::wstring ValueAt(const std::vector<std::wstring>& values, size_t index) {
    return index < values.size() ? values[index] : std::wstring();
}

}  // namespace

bool ControlConditionReader::OnRow(const std::vector<std::wstring>& values) {
    const std::wstring key = ControlConditionMap::MakeKey(ValueAt(values, 0), ValueAt(values, 1));
    map_.Append(key, MakeEntry(ValueAt(values, 2), ValueAt(values, 3)));
    ++rows_;
    return true;
}

ControlConditionEntry ControlConditionReader::MakeEntry(const std::wstring& action, const std::wstring& condition) {
    current_ = ControlConditionEntry();
    current_.action = action;
    current_.condition = condition;
    // The constructor does the scan and calls OnProperty on this object, so current_ has to be
    // reset and filled before this line.
    ConditionTokenizer tokenizer(this, condition);
    return std::move(current_);
}

bool ControlConditionReader::OnProperty(const std::wstring& name) {
    current_.propertyNames.insert(name);
    return true;
}
