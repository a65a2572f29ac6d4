/*
 * Complements bytes only below the limit: at position 90 with limit 100, a 64-byte buffer has its
 * first 10 bytes changed.
 */
#include "stubs/setup/bootstrapper/ByteInversionFilter.h"

void ByteInversionFilter::Filter(uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr || position_ >= limit_) return;
    const uint32_t left = limit_ - position_;
    const uint32_t count = length < left ? length : left;
    for (uint32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(~buffer[i]);
    position_ += count;
}
