/*
 * Runs one opened archive through the decoder library on the worker thread and turns the library's
 * answer into the batch's result codes.
 */
#include "stubs/setup/bootstrapper/DecoderJob.h"

#include "platform/core/FileUtil.h"
#include "platform/core/SetupLog.h"
#include "stubs/setup/bootstrapper/ExtractResult.h"

int DecoderJob::Extract(IByteProgress* progress, IDiskSpaceCheck* spaceCheck) {
    DecoderContext& context = archive_.context;
    // InitExtraction zeroed these two pointers with the rest of the record, so they must be set
    // before ExtractAllFiles passes it on.
    context.progress = progress;
    context.spaceCheck = spaceCheck;
    FileUtil::CreateFolderPath(RcString(context.targetFolder), true);
    const int answer = library_.ExtractAllFiles(archive_);
    library_.EndExtraction(archive_);
    switch (answer) {
    case static_cast<int>(DecoderExtractResult::kSucceeded):
        return kExtractOk;
    case static_cast<int>(DecoderExtractResult::kCancelled):
        return kExtractCancelled;
    default:
        LogIfOn((RcString(L"Failed to extract the archive into ") + context.targetFolder).GetString());
        return kExtractTargetUnusable;
    }
}
