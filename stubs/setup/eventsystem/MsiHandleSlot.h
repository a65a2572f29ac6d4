#pragma once
// An out-parameter for a ScopedMsiHandle: pass HandleSlot(holder) where an
// installer call wants an MSIHANDLE*; at the end of the full expression the
// holder owns what the call stored (and has closed what it held before).
// The holder is not filled before then: use it in the next statement.
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"

class MsiHandleSlot {
public:
    explicit MsiHandleSlot(ScopedMsiHandle& owner) : owner_(owner) {}
    ~MsiHandleSlot() { owner_.Reset(value_); }
    MsiHandleSlot(const MsiHandleSlot&) = delete;
    MsiHandleSlot& operator=(const MsiHandleSlot&) = delete;
    operator MSIHANDLE*() { return &value_; }

private:
    ScopedMsiHandle& owner_;
    MSIHANDLE value_ = 0;
};

inline MsiHandleSlot HandleSlot(ScopedMsiHandle& owner) { return MsiHandleSlot(owner); }
