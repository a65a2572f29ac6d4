#pragma once
// What an extraction reports to: passed by pointer to every extraction
// operation; the pointer and each member may be null (nothing reported,
// nothing cancelled, no space question).
#include "stubs/setup/bootstrapper/ExtractionInterfaces.h"

// The progress of the JAR-unpacking phase that follows the application files.
class IUnpackProgress {
public:
    // Stores the auto-reset event that Run sets once the viewer is shown.
    virtual void SetSignalEvent(HANDLE event) = 0;
    // Shows the phase's progress until it ends; sets the stored event when ready.
    virtual void Run() = 0;

protected:
    ~IUnpackProgress() = default;
};

struct ExtractionCallbacks {
    IByteProgress* progress = nullptr;
    IDiskSpaceCheck* spaceCheck = nullptr;
    IUnpackProgress* postProgress = nullptr;
};
