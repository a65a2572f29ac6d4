/*
 * Checks how a tree of progress nodes shares a range among children, passes changes up to
 * ancestors and stops at the 64-bit limit. A parent owns its first child and each child owns its
 * next sibling, so the tests keep plain pointers that are valid only while the root lives. Ranges
 * set on the children first act as weights, and AssignRange on their parent then replaces them
 * with actual shares.
 */
#include "stubs/setup/eventsystem/ProgressRangeNode.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t kMaxUnits = std::numeric_limits<uint64_t>::max();

// A root with children of the given ranges; children receives them in order.
std::unique_ptr<ProgressRangeNode> MakeLevel(const std::vector<uint64_t>& ranges,
                                             std::vector<ProgressRangeNode*>& children) {
    auto root = std::make_unique<ProgressRangeNode>(L"INSTALL");
    ProgressRangeNode* last = nullptr;
    for (uint64_t range : ranges) {
        auto node = std::make_unique<ProgressRangeNode>(L"A");
        node->SetRange(range);
        // Both setters take the node over and return a plain pointer to it, which becomes the
        // place to attach the next sibling.
        last = last ? last->SetNext(std::move(node)) : root->SetFirstChild(std::move(node));
        children.push_back(last);
    }
    return root;
}

}  // namespace

TEST(ProgressRangeNodeTest, AssignRangeSharesInProportionAndTheLastTakesTheRest) {
    // In the last case the total of 2^64 - 1 becomes 2^64 as a double, so the first share is 2^63
    // and the second gets the remaining 2^63 - 1.
    const struct {
        std::vector<uint64_t> ranges;
        uint64_t value;
        std::vector<uint64_t> expected;
    } kCases[] = {
        {{1, 1, 1}, 100, {33, 33, 34}},        // truncation leftovers go to the last child
        {{1, 3}, 1000, {250, 750}},
        {{0, 0, 0}, 90, {0, 0, 90}},            // children summing to 0: all to the last child
        {{5}, 7, {7}},
        {{kMaxUnits, kMaxUnits}, 10, {5, 5}},   // a sum past 64 bits still shares
        {{1, 1}, kMaxUnits, {kMaxUnits / 2 + 1, kMaxUnits / 2}},  // double rounds the first share up
    };
    for (const auto& c : kCases) {
        std::vector<ProgressRangeNode*> children;
        auto root = MakeLevel(c.ranges, children);
        root->AssignRange(c.value, false);
        EXPECT_EQ(c.value, root->GetRange());
        uint64_t sum = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            EXPECT_EQ(c.expected[i], children[i]->GetRange()) << "value " << c.value << " child " << i;
            sum += children[i]->GetRange();
        }
        // However the shares are rounded, no unit may be lost or added.
        EXPECT_EQ(c.value, sum);
    }
}

TEST(ProgressRangeNodeTest, AssignRangeRecursesWithoutPropagationAndAddsToAncestors) {
    ProgressRangeNode root(L"INSTALL");
    root.SetRange(10);
    ProgressRangeNode* group = root.SetFirstChild(std::make_unique<ProgressRangeNode>(L"INSTALL"));
    group->SetRange(4);
    ProgressRangeNode* a = group->SetFirstChild(std::make_unique<ProgressRangeNode>(L"A"));
    a->SetRange(1);
    ProgressRangeNode* b = a->SetNext(std::make_unique<ProgressRangeNode>(L"B"));
    b->SetRange(3);
    ProgressRangeNode* b1 = b->SetFirstChild(std::make_unique<ProgressRangeNode>(L"B1"));
    b1->SetRange(1);
    ProgressRangeNode* b2 = b1->SetNext(std::make_unique<ProgressRangeNode>(L"B2"));
    b2->SetRange(1);
    // A later sibling reports the common parent, not the sibling that owns it.
    EXPECT_EQ(group, b->GetParent());
    EXPECT_EQ(&root, b2->GetRoot());

    // The weights 1 and 3 split 400 into 100 and 300, and the 300 is split evenly between b1 and
    // b2. Only the outer call adds to the root; if the nested ones did so too, it would exceed
    // 410.
    group->AssignRange(400, true);
    // The old 4 stays in the root: the assigned value is added on top.
    EXPECT_EQ(410u, root.GetRange());
    EXPECT_EQ(100u, a->GetRange());
    EXPECT_EQ(300u, b->GetRange());
    EXPECT_EQ(150u, b1->GetRange());
    EXPECT_EQ(150u, b2->GetRange());
}

TEST(ProgressRangeNodeTest, RangesAndDoneSaturateAndCompleteMovesTheDifferenceUp) {
    ProgressRangeNode root(L"INSTALL");
    ProgressRangeNode* a = root.SetFirstChild(std::make_unique<ProgressRangeNode>(L"A"));
    ProgressRangeNode* b = a->SetNext(std::make_unique<ProgressRangeNode>(L"B"));
    a->AddRange(300, true);
    b->AddRange(200, true);
    // Without propagation the root keeps 300 + 200 = 500 while b grows to 250.
    b->AddRange(50, false);
    EXPECT_EQ(500u, root.GetRange());
    EXPECT_EQ(250u, b->GetRange());

    a->AddDone(100);
    EXPECT_EQ(100u, root.GetDone());
    // Complete returns what was still open, 300 - 100 = 200, and adds the same amount to the root.
    EXPECT_EQ(200u, a->Complete());
    EXPECT_EQ(300u, root.GetDone());
    EXPECT_EQ(0u, a->Complete());  // once complete, nothing more moves
    EXPECT_EQ(300u, root.GetDone());

    // Both b at 250 and the root at 500 would wrap around here; they stay at the maximum instead.
    b->AddRange(kMaxUnits, true);
    EXPECT_EQ(kMaxUnits, b->GetRange());
    EXPECT_EQ(kMaxUnits, root.GetRange());
    b->AddDone(kMaxUnits);
    EXPECT_EQ(kMaxUnits, root.GetDone());
    // Adding 7 to a root already at the maximum leaves it there.
    b->AssignRange(7, true);
    EXPECT_EQ(kMaxUnits, root.GetRange());
}

TEST(ProgressRangeNodeTest, ALongSiblingChainIsReleasedWithoutRecursion) {
    // Recursive release of a million siblings would overflow the thread's stack.
    auto root = std::make_unique<ProgressRangeNode>(L"INSTALL");
    ProgressRangeNode* last = root->SetFirstChild(std::make_unique<ProgressRangeNode>(L"A"));
    for (int i = 0; i < 1000000; ++i)
        last = last->SetNext(std::make_unique<ProgressRangeNode>(L"A"));
    root.reset();
    SUCCEED();
}
