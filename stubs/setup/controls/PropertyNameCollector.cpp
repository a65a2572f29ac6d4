/*
 * Gathers property names by acting as the sink of a ConditionTokenizer, whose callbacks fill
 * names_ while the temporary tokenizer lives.
 */
#include "stubs/setup/controls/PropertyNameCollector.h"

#include "stubs/setup/eventsystem/ConditionTokenizer.h"

std::vector<std::wstring> PropertyNameCollector::Collect(const std::wstring& condition) {
    PropertyNameCollector collector;
    // An empty condition skips the tokenizer and gives an empty list.
    if (!condition.empty())
        ConditionTokenizer(&collector, condition);
    return collector.names_;
}

bool PropertyNameCollector::OnProperty(const std::wstring& name) {
    names_.push_back(name);
    return true;
}
