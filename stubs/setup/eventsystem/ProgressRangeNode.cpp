/*
 * Keeps a tree of ranges and done amounts in which additions to a node are carried up the parent
 * links, so that ancestors hold the totals. AssignRange works the other way and splits a value
 * down the owned child lists. SetNext copies the parent link at the moment of the call, so a node
 * needs its parent before siblings are chained behind it.
 */
#include "stubs/setup/eventsystem/ProgressRangeNode.h"

#include <limits>
#include <utility>

namespace {

constexpr uint64_t kMaxUnits = std::numeric_limits<uint64_t>::max();

// Compares b with the room left above a, since a + b itself could wrap.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return b > kMaxUnits - a ? kMaxUnits : a + b; }

// Truncates toward 0; NaN, negatives and values past the range are clamped
// (a plain cast of those is undefined).
uint64_t TruncateUnits(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= 18446744073709551616.0)
        return kMaxUnits;
    return static_cast<uint64_t>(value);
}

}  // namespace

ProgressRangeNode::ProgressRangeNode(std::wstring name) : name_(std::move(name)) {}

ProgressRangeNode::~ProgressRangeNode() {
    std::unique_ptr<ProgressRangeNode> next = std::move(next_);
    // The rest of the chain is moved out before the old node is deleted, so that node's destructor
    // finds no sibling and does not recurse.
    while (next)
        next = std::move(next->next_);
}

ProgressRangeNode* ProgressRangeNode::GetRoot() {
    ProgressRangeNode* node = this;
    while (node->parent_)
        node = node->parent_;
    return node;
}

ProgressRangeNode* ProgressRangeNode::SetNext(std::unique_ptr<ProgressRangeNode> node) {
    if (node)
        node->parent_ = parent_;
    next_ = std::move(node);
    return next_.get();
}

ProgressRangeNode* ProgressRangeNode::SetFirstChild(std::unique_ptr<ProgressRangeNode> node) {
    if (node)
        node->parent_ = this;
    firstChild_ = std::move(node);
    return firstChild_.get();
}

void ProgressRangeNode::AddRange(uint64_t amount, bool propagate) {
    range_ = SaturatingAdd(range_, amount);
    if (!propagate)
        return;
    for (ProgressRangeNode* node = parent_; node; node = node->parent_)
        node->range_ = SaturatingAdd(node->range_, amount);
}

void ProgressRangeNode::AssignRange(uint64_t value, bool propagate) {
    range_ = value;
    if (propagate) {
        for (ProgressRangeNode* node = parent_; node; node = node->parent_)
            node->range_ = SaturatingAdd(node->range_, value);
    }
    if (!firstChild_)
        return;
    double sum = 0.0;
    for (ProgressRangeNode* child = firstChild_.get(); child; child = child->next_.get())
        sum += static_cast<double>(child->range_);
    uint64_t assigned = 0;
    for (ProgressRangeNode* child = firstChild_.get(); child; child = child->next_.get()) {
        uint64_t share = 0;
        // With value 10 and three children of range 1, each share is 3.33 truncated to 3; the last
        // child then gets the remaining 1 and ends at 4.
        if (sum > 0.0)
            share = TruncateUnits(static_cast<double>(value) * (static_cast<double>(child->range_) / sum));
        // Rounding up in double must not hand out more than value.
        if (share > value - assigned)
            share = value - assigned;
        child->AssignRange(share, false);
        assigned += share;
        if (!child->next_)
            child->range_ = SaturatingAdd(child->range_, value - assigned);
    }
}

void ProgressRangeNode::AddDone(uint64_t amount) {
    for (ProgressRangeNode* node = this; node; node = node->parent_)
        node->done_ = SaturatingAdd(node->done_, amount);
}

uint64_t ProgressRangeNode::Complete() {
    // Done past the range is left as it is, and the unsigned subtraction below cannot wrap. Range
    // 10 with done 4 sends 6 upwards.
    if (done_ >= range_)
        return 0;
    const uint64_t difference = range_ - done_;
    done_ = range_;
    if (parent_)
        parent_->AddDone(difference);
    return difference;
}
