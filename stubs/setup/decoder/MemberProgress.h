#pragma once
// What a MemberDecoder reports while it decodes one member. Either call
// returning false stops the member with MemberDecoder::Result::kCancelled.
#include <cstdint>

class MemberProgress {
public:
    // Asked before each chunk of input is read.
    virtual bool BeforeChunk() = 0;
    // doneInMember decoded bytes of the member are written.
    virtual bool Written(uint64_t doneInMember) = 0;

protected:
    ~MemberProgress() = default;
};
