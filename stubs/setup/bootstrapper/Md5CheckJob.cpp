#include "stubs/setup/bootstrapper/Md5CheckJob.h"

#include "platform/core/FileMd5.h"
#include "platform/core/Holders.h"
#include "platform/core/UserMessages.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/bootstrapper/PayloadFormat.h"

namespace {

const UINT kArchiveCorrupted = 129;  // "This archive is corrupted."
}  // namespace

Md5CheckJob::Md5CheckJob(const PayloadExtractor& extractor, bool& corrupted)
    : extractor_(extractor), corrupted_(corrupted) {}

uint64_t Md5CheckJob::TailBytes(const PayloadExtractor& extractor) {
    ScopedHandle file(CreateFileW(extractor.GetPackageFilePath(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.Get(), &size))
        return 0;
    const PayloadFooter& footer = extractor.GetFooter();
    // Where the footer was found; a moved payload keeps base + footerOffset.
    const int64_t footerAt = footer.Position(footer.footerOffset);
    if (footerAt < 0 || footerAt >= size.QuadPart)
        return 0;
    return static_cast<uint64_t>(size.QuadPart - footerAt);
}

int Md5CheckJob::Execute(IBootstrapperProgress* progress, void*) {
    corrupted_ = false;
    if (extractor_.GetFlags() & PayloadFormat::kFlagVerifyMd5) {
        const uint64_t tail = TailBytes(extractor_);
        // The digest ends where the footer starts, so what is appended after
        // the footer (a signature) is not covered.
        corrupted_ = tail == 0 || tail > 0xFFFFFFFFull ||
                     !CheckFileMd5(extractor_.GetFileId(), extractor_.GetPackageFilePath(),
                                   static_cast<uint32_t>(tail));
        if (corrupted_)
            ShowErrorMessage(LoadSetupString(kArchiveCorrupted), false);
    }
    if (progress)
        progress->End(0, 0);
    return 0;
}
