#pragma once
// The summary information of a transform ("\005SummaryInformation"): which
// package it applies to, what it makes of it, and the error conditions its
// application suppresses.
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

struct TransformSummary {
    UINT codePage = 0;              // of the texts below; 0: the system's ANSI code page
    std::wstring referenceTemplate;  // "Intel;1033" of the package the transform applies to
    std::wstring targetTemplate;     // the same of the package it makes
    // "{reference ProductCode}version;{target ProductCode}version;{UpgradeCode}"
    std::wstring revision;
    int32_t pageCount = 200;         // the schema the target needs
    uint16_t errorConditions = 0;   // suppressed on application (low half of the character count)
    uint16_t validation = 0;        // checked on application (high half)

    // The property-set stream.
    std::vector<uint8_t> Serialize() const;
};

// The name of the summary stream in a storage.
extern const wchar_t kSummaryStreamName[];
