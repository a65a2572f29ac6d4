#pragma once
// The progress object of a package download: it shows nothing and stops the
// download once the preparing window's button was pressed.
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"

class PreparingDialog;

class DownloadCancelProbe : public IBootstrapperProgress {
public:
    // dialog may be null (never cancelled); not owned.
    explicit DownloadCancelProbe(const PreparingDialog* dialog) : dialog_(dialog) {}
    bool IsCancelled() override;

private:
    const PreparingDialog* dialog_;
};
