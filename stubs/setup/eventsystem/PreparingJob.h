#pragma once
// Work that the installer thread hands to the UI thread with event 5064
// (ShowPreparingDialog, Value = a pointer to the job): the UI thread shows the
// setup's preparing window with the job's text, offering Skip, while the job
// runs on a worker, and closes the window afterwards.
#include "stubs/setup/bootstrapper/SetupJob.h"

#include <string>

class PreparingJob : public SetupJob {
public:
    // text is not owned and outlives the job.
    explicit PreparingJob(const std::wstring* text) : text_(text) {}
    // The text the preparing window shows; never null.
    const std::wstring& GetText() const {
        static const std::wstring empty;
        return text_ ? *text_ : empty;
    }
    bool CanSkip() override { return true; }

private:
    const std::wstring* text_;
};
