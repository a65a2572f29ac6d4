#pragma once
// The texts a prerequisite offers to its column templates, as the fields 1
// to 6 of an installer record.
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include <string>

struct PrerequisiteCells {
    std::wstring DisplayName;  // 1
    std::wstring MinVersion;   // 2
    std::wstring MaxVersion;   // 3
    std::wstring Found;        // 4
    std::wstring Status;       // 5
    std::wstring Action;       // 6

    // A record of 6 fields holding the cells; empty when none can be made.
    ScopedMsiHandle MakeRecord() const;
};
