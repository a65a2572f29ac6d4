/*
 * Answers the download's cancel question from the dialog's current button state.
 */
#include "stubs/setup/eventsystem/DownloadCancelProbe.h"

#include "stubs/setup/bootstrapper/PreparingDialog.h"

bool DownloadCancelProbe::IsCancelled() { return dialog_ && dialog_->IsSkipPressed(); }
