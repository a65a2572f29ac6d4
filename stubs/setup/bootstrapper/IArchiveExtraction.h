#pragma once
// The decoding of payload archives (kinds 6, 7, 9, 10) through the decoder
// library. The payload reader hands every batch that holds archives to the
// object set with PayloadExtractor::SetArchiveExtraction; without one,
// archives cannot be extracted (result 11).
#include "stubs/setup/bootstrapper/ExtractionCallbacks.h"

#include <cstdint>
#include <vector>

class PayloadExtractor;

class IArchiveExtraction {
public:
    virtual ~IArchiveExtraction() = default;

    // One batch: the plain entries (entry indexes, copied with
    // PayloadExtractor::ExtractEntry first) and the archives (entry indexes
    // with fromPayload, else indexes of the external files). Returns an
    // ExtractResult; completed archives are marked extracted.
    virtual int ExtractArchives(PayloadExtractor& extractor, const std::vector<int>& plainEntries,
                                const std::vector<int>& archives, const ExtractionCallbacks* callbacks,
                                bool fromPayload) = 0;
    // The total decoded size of the archives, or -1 when it cannot be known.
    virtual int64_t GetArchivesContentSize(PayloadExtractor& extractor, const std::vector<int>& archives,
                                           bool fromPayload) = 0;
};
