/*
 * Copies each row in arrival order, keeping duplicates and empty rows.
 */
#include "stubs/setup/controls/EventRowCollector.h"

bool EventRowCollector::OnRow(const std::vector<std::wstring>& values) {
    rows_.push_back(values);
    return true;
}
