#pragma once
// One node of the install monitor's tree of progress ranges: an action (or
// "INSTALL" for a group, empty for a placeholder) with its estimated cost
// (range) and the part of it passed during the run (done). A node owns its
// next sibling and its first child; the parent is borrowed. Every number
// saturates at the unsigned 64-bit maximum instead of wrapping.
#include <cstdint>
#include <memory>
#include <string>

class ProgressRangeNode {
public:
    explicit ProgressRangeNode(std::wstring name);
    // Releases the sibling chain in a loop, so a long level cannot exhaust
    // the stack; children go with their parent.
    ~ProgressRangeNode();
    ProgressRangeNode(const ProgressRangeNode&) = delete;
    ProgressRangeNode& operator=(const ProgressRangeNode&) = delete;

    const std::wstring& GetName() const { return name_; }
    uint64_t GetDone() const { return done_; }
    uint64_t GetRange() const { return range_; }
    ProgressRangeNode* GetNext() const { return next_.get(); }
    ProgressRangeNode* GetFirstChild() const { return firstChild_.get(); }
    ProgressRangeNode* GetParent() const { return parent_; }
    // The node stands for a script execution whose children are copies of
    // the scripted actions.
    bool IsScript() const { return script_; }
    void SetScript(bool script) { script_ = script; }
    // The topmost ancestor (this node when it has no parent).
    ProgressRangeNode* GetRoot();

    // Makes node the next sibling (same parent) and returns it; whatever
    // followed before is released.
    ProgressRangeNode* SetNext(std::unique_ptr<ProgressRangeNode> node);
    // Makes node the first child and returns it; earlier children are released.
    ProgressRangeNode* SetFirstChild(std::unique_ptr<ProgressRangeNode> node);

    // Sets the range alone: no ancestor and no child changes.
    void SetRange(uint64_t range) { range_ = range; }
    // Adds amount to the range and, with propagate, to every ancestor's range.
    void AddRange(uint64_t amount, bool propagate);
    // Sets the range to value; with propagate adds value to every ancestor's
    // range (the old range is not taken back). Children share value in
    // proportion to their ranges (double precision, truncated), assigned
    // recursively without propagation; the last child also takes what the
    // truncations left, so the children add up to value. Children whose
    // ranges sum to 0 give all of value to the last child.
    void AssignRange(uint64_t value, bool propagate);
    // Adds amount to the done of this node and of every ancestor.
    void AddDone(uint64_t amount);
    // Done becomes the range; the difference goes to every ancestor's done.
    // Answers that difference (0 when done was not below the range).
    uint64_t Complete();

private:
    std::wstring name_;
    uint64_t done_ = 0;
    uint64_t range_ = 0;
    std::unique_ptr<ProgressRangeNode> next_;
    std::unique_ptr<ProgressRangeNode> firstChild_;
    ProgressRangeNode* parent_ = nullptr;
    bool script_ = false;
};
