/*
 * Deletes the extracted files before calling End, so the progress hears of completion only
 * afterwards.
 */
#include "stubs/setup/bootstrapper/CleanupJob.h"

#include "stubs/setup/bootstrapper/PayloadExtractor.h"

int CleanupJob::Execute(IBootstrapperProgress* progress, void*) {
    extractor_.DeleteExtractedFiles();
    if (progress)
        progress->End(0, 0);
    return 0;
}
