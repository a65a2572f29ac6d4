#pragma once
// The controls of one dialog: the Control rows with their TW_ControlEx rows
// merged in, indexed by name, and the tab chain from Control_First along
// Control_Next. The reader owns every record it holds; records stay valid
// until Clear, the next Load or the reader's end. Used on the UI thread.
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "stubs/setup/nativeui/Fnv1aHash.h"
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ControlLayoutHook;
class ControlRecord;
class DialogRecord;
class MsiDbSupport;

class ControlTableReader : public TableRowVisitor {
public:
    // dbSupport is not owned and outlives the reader.
    explicit ControlTableReader(MsiDbSupport* dbSupport);
    ~ControlTableReader() override;
    ControlTableReader(const ControlTableReader&) = delete;
    ControlTableReader& operator=(const ControlTableReader&) = delete;

    // Clears, then reads the dialog's Control rows (the first of two rows with
    // one name stays), merges its TW_ControlEx rows until one names a control
    // that is not there, and builds the chain: from Control_First along
    // Control_Next until a name is not found or a record comes round again.
    // Records off the chain stay findable unless the hook changed the chain:
    // then only the chain's records (the hook's included) are kept and
    // indexed. False when the dialog has no Control row.
    bool Load(const DialogRecord& dialog, ControlLayoutHook* hook = nullptr);
    // Appends, in chain order, the chain's records whose Parent equals the
    // parent's name exactly; with no parent, those whose Parent is empty.
    void FindChildren(std::vector<ControlRecord*>& children, const ControlRecord* parent) const;
    // The record of that name (exact), or null.
    ControlRecord* Find(const std::wstring& name) const;
    // Destroys every record and empties the index and the chain.
    void Clear();

    // The chain in tab order (not owning).
    const std::vector<ControlRecord*>& GetChain() const { return chain_; }
    // Added to every X and Y read from now on (installer units; 0 at start).
    void SetOffsets(int32_t x, int32_t y) {
        xOffset_ = x;
        yOffset_ = y;
    }
    int32_t GetXOffset() const { return xOffset_; }
    int32_t GetYOffset() const { return yOffset_; }

    // A Control or TW_ControlEx row, by the table being read.
    bool OnRow(const std::vector<std::wstring>& values) override;

private:
    void BuildChain();
    void KeepOnlyChain();

    MsiDbSupport* dbSupport_;
    std::unordered_map<std::wstring, ControlRecord*, Fnv1aHash> index_;
    std::vector<std::unique_ptr<ControlRecord>> owned_;
    std::vector<ControlRecord*> chain_;
    std::wstring controlFirst_;
    std::wstring table_;
    int32_t xOffset_ = 0;
    int32_t yOffset_ = 0;
};
