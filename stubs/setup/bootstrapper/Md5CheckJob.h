#pragma once
// Checks the setup file against the MD5 in its payload footer when the
// footer flags ask for it (0x4).
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/SetupJob.h"
#include <cstdint>

class PayloadExtractor;

class Md5CheckJob : public SetupJob {
public:
    static const UINT kTextId = 138;  // "Checking integrity (MD5)..."

    // extractor: an opened payload reader, borrowed. corrupted is written by
    // Execute (false when the check passes or is not asked for).
    Md5CheckJob(const PayloadExtractor& extractor, bool& corrupted);

    // With flag 0x4: digests the payload file from its start up to the footer
    // (bytes after the footer, such as a signature, are not covered) and
    // compares it with the footer's 32 hexadecimal digits. A mismatch, or a
    // file that cannot be read, sets corrupted and shows "This archive is
    // corrupted." (not top-most; only logged without UI); the caller ends the
    // run with result 1. Reports End(0, 0) to progress when given. Returns 0.
    int Execute(IBootstrapperProgress* progress, void* context) override;

    // Bytes after the digested part: the footer and everything behind it.
    // 0 when the file size cannot be read or the footer lies outside it.
    static uint64_t TailBytes(const PayloadExtractor& extractor);

private:
    const PayloadExtractor& extractor_;
    bool& corrupted_;
};
