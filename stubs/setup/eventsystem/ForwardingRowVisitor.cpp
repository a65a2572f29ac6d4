/*
 * Relays each visited row to a borrowed, replaceable target visitor.
 */
#include "stubs/setup/eventsystem/ForwardingRowVisitor.h"

bool ForwardingRowVisitor::OnRow(const std::vector<std::wstring>& values) {
    return target_ ? target_->OnRow(values) : false;
}
