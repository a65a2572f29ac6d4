#pragma once
// What an extraction reports to: passed by pointer to every extraction
// operation; the pointer and each member may be null (nothing reported,
// nothing cancelled, no space question).
#include "stubs/setup/bootstrapper/ExtractionInterfaces.h"
#include "stubs/setup/prerequisites/IItemProgress.h"

struct ExtractionCallbacks {
    IByteProgress* progress = nullptr;
    IDiskSpaceCheck* spaceCheck = nullptr;
    // The JAR-unpacking phase that follows the application files.
    IItemProgress* postProgress = nullptr;
};
