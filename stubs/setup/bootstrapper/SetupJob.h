#pragma once
// A slow step of the setup, run on a worker thread while the calling thread
// keeps its windows responsive (RunWithMessagePump).
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"

class SetupJob {
public:
    virtual ~SetupJob() = default;
    // Runs the job; with a progress sink it ends the step with End(0, 0) once
    // its work is done. context is unused by the setup's jobs. Returns 0; the
    // job keeps its own result.
    virtual int Execute(IBootstrapperProgress* progress, void* context) = 0;
    // Whether the preparing window offers Skip while the job runs.
    virtual bool CanSkip() { return false; }
};
