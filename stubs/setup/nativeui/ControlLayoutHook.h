#pragma once
// A layout step that ControlTableReader::Load runs over a dialog's tab chain
// (the glass host's, which inserts host records).
#include <memory>
#include <vector>

class ControlRecord;

class ControlLayoutHook {
public:
    virtual ~ControlLayoutHook() = default;
    // May reorder the chain and insert records into it; records it makes are
    // handed over in added (the reader owns them afterwards, changed or not).
    // True when it changed the chain.
    virtual bool Transform(std::vector<ControlRecord*>& chain, std::vector<std::unique_ptr<ControlRecord>>& added) = 0;
};
