/*
 * Loads a dialog's controls in two table reads that call back into OnRow, first creating records
 * and then merging extra columns into them, and afterwards links them into a tab chain. One
 * container owns the records, while the index and the chain hold plain pointers into it, so the
 * three must change together. A layout hook may then rework the chain, after which everything off
 * it is dropped.
 */
#include "stubs/setup/nativeui/ControlTableReader.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlLayoutHook.h"
#include "stubs/setup/nativeui/DialogRecord.h"
#include "stubs/setup/nativeui/MergedControlRecord.h"
#include "stubs/setup/nativeui/TableRowValues.h"
#include <algorithm>
#include <unordered_set>

namespace {

const wchar_t kControlTable[] = L"Control";
const wchar_t kControlExTable[] = L"TW_ControlEx";

}  // namespace

ControlTableReader::ControlTableReader(MsiDbSupport* dbSupport) : dbSupport_(dbSupport) {}

ControlTableReader::~ControlTableReader() = default;

void ControlTableReader::Clear() {
    // The chain and the index point into owned_, so they are emptied before the records are
    // destroyed.
    chain_.clear();
    index_.clear();
    owned_.clear();
    controlFirst_.clear();
    table_.clear();
}

bool ControlTableReader::Load(const DialogRecord& dialog, ControlLayoutHook* hook) {
    Clear();
    if (!dbSupport_) return false;
    controlFirst_ = dialog.GetControlFirst();
    const QueryParameters parameters{dialog.GetName()};

    // Set before the read, since OnRow has nothing else to tell it which table a row comes from.
    table_ = kControlTable;
    static const wchar_t* const kControlColumns[] = {L"Dialog_",    L"Control",  L"Type", L"X",
                                                     L"Y",          L"Width",    L"Height", L"Attributes",
                                                     L"Property",   L"Text",     L"Control_Next", L"Help", nullptr};
    dbSupport_->ReadTable(kControlTable, kControlColumns, nullptr, L"`Dialog_` = ?", this, parameters);
    // Without a Control row there is nothing to merge into, so the second read is skipped.
    if (index_.empty()) {
        table_.clear();
        return false;
    }

    table_ = kControlExTable;
    static const wchar_t* const kExColumns[] = {L"Dialog_",    L"Control", L"Type", L"Parent",
                                                L"Attributes", L"Data",    nullptr};
    dbSupport_->ReadTable(kControlExTable, kExColumns, nullptr, L"`Dialog_` = ?", this, parameters);
    table_.clear();

    BuildChain();
    if (hook) {
        std::vector<std::unique_ptr<ControlRecord>> added;
        const bool changed = hook->Transform(chain_, added);
        for (auto& record : added) {
            // The hook's records are taken over before KeepOnlyChain runs, so that those it left
            // off the chain are destroyed with the rest.
            if (record) owned_.push_back(std::move(record));
        }
        if (changed) KeepOnlyChain();
    }
    return true;
}

bool ControlTableReader::OnRow(const std::vector<std::wstring>& values) {
    if (table_ == kControlTable) {
        std::unique_ptr<MergedControlRecord> record = MergedControlRecord::FromControlRow(values, xOffset_, yOffset_);
        // For a repeated name emplace inserts nothing, and the new record is destroyed at the end
        // of this block. The index therefore never points to a record that owned_ does not hold.
        if (index_.emplace(record->GetName(), record.get()).second) owned_.push_back(std::move(record));
        return true;
    }
    if (table_ == kControlExTable) {
        // Control rows only ever make MergedControlRecord objects.
        auto found = index_.find(RowCell(values, 1));
        auto* record = found == index_.end() ? nullptr : dynamic_cast<MergedControlRecord*>(found->second);
        // Returning false ends the read, so later rows of this table are not merged.
        if (!record) return false;
        record->MergeExRow(values);
        return true;
    }
    return false;
}

// Follows names through the index, so a Control_Next that leads nowhere just ends the chain. With
// A to B, B to C and C back to B, the chain is A, B, C.
void ControlTableReader::BuildChain() {
    chain_.clear();
    if (index_.empty() || controlFirst_.empty()) return;
    // A Control_Next loop need not pass Control_First again: any record met a
    // second time ends the walk.
    std::unordered_set<const ControlRecord*> seen;
    ControlRecord* current = Find(controlFirst_);
    while (current && seen.insert(current).second) {
        chain_.push_back(current);
        auto* merged = dynamic_cast<MergedControlRecord*>(current);
        current = merged && !merged->GetNext().empty() ? Find(merged->GetNext()) : nullptr;
    }
}

void ControlTableReader::KeepOnlyChain() {
    std::unordered_set<const ControlRecord*> onChain(chain_.begin(), chain_.end());
    owned_.erase(std::remove_if(owned_.begin(), owned_.end(),
                                [&onChain](const std::unique_ptr<ControlRecord>& record) {
                                    return onChain.count(record.get()) == 0;
                                }),
                 owned_.end());
    // Rebuilt from the chain, because old entries may point to records just destroyed and the
    // hook's records were never indexed.
    index_.clear();
    for (ControlRecord* record : chain_) index_.emplace(record->GetName(), record);
}

void ControlTableReader::FindChildren(std::vector<ControlRecord*>& children, const ControlRecord* parent) const {
    static const std::wstring kNone;
    const std::wstring& parentName = parent ? parent->GetName() : kNone;
    // Walks the chain, not the index, so a record off the chain is not reported as a child even
    // though Find may return it.
    for (ControlRecord* record : chain_) {
        if (record->GetParent() == parentName) children.push_back(record);
    }
}

ControlRecord* ControlTableReader::Find(const std::wstring& name) const {
    auto found = index_.find(name);
    return found == index_.end() ? nullptr : found->second;
}
