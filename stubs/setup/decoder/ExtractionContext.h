#pragma once
// The decoder's state for one DecoderContext record, from InitExtraction to
// EndExtraction. The record's handle, filter, progress and space-check
// fields are read at each call, since the setup hands them over between calls.
#include "stubs/setup/bootstrapper/DecoderContext.h"
#include "stubs/setup/decoder/CngAlgorithms.h"
#include "stubs/setup/decoder/ZipArchive.h"
#include <cstdint>
#include <string>

class ExtractionContext {
public:
    // Reads the archive's member list and checks the password against the
    // first encrypted member. kAccepted or the reason for the refusal.
    DecoderInitResult Init(const DecoderContext& record);

    // Sum of the decoded sizes of the archive's files, from the central directory.
    uint64_t TotalFilesSize() const { return archive_.TotalFilesSize(); }

    // Decodes every member into the record's target folder. Every member name
    // is checked before anything is written; the free space is checked
    // against the total before the first file.
    DecoderExtractResult ExtractAll(const DecoderContext& record);

private:
    ZipArchive archive_;
    std::string password_;
    CngAlgorithms algorithms_;
};
