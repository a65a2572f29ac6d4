#pragma once
// Restores the complemented head of an inverted payload entry. The filter
// follows the stream position of the data it is given, so the bytes below
// limit are restored however the data is cut into buffers.
#include "stubs/setup/bootstrapper/ExtractionInterfaces.h"

#include <cstdint>

class ByteInversionFilter : public IByteFilter {
public:
    ByteInversionFilter(uint32_t start, uint32_t limit) : start_(start), limit_(limit), position_(start) {}
    virtual ~ByteInversionFilter() = default;

    // Complements the bytes of the buffer whose stream positions lie in
    // [position, limit) and advances the position by the bytes looked at,
    // never beyond limit.
    void Filter(uint8_t* buffer, uint32_t length) override;
    void SetPosition(uint32_t position) override { position_ = position; }
    void ResetPosition() override { position_ = start_; }
    uint32_t Position() const { return position_; }

private:
    uint32_t start_;
    uint32_t limit_;
    uint32_t position_;
};
