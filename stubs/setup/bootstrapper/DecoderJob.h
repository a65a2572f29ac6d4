#pragma once
// One archive of an extraction batch, decoded by the decoder library on the
// batch's worker thread. Releasing the job (or destroying it) ends the
// library's use of the archive and gives up its use of the library.
#include "stubs/setup/bootstrapper/DecoderLibrary.h"
#include "stubs/setup/bootstrapper/DecoderWorker.h"

class DecoderJob : public DecoderWorkerJob {
public:
    explicit DecoderJob(DecoderLibrary& library) : library_(library) {}
    ~DecoderJob() override { Release(); }
    DecoderJob(const DecoderJob&) = delete;
    DecoderJob& operator=(const DecoderJob&) = delete;

    DecoderArchive& Archive() { return archive_; }
    DecoderLibrary& Library() { return library_; }

    // Creates the record's target folder (not recorded for clean-up) and
    // decodes into it: 0, 14 (the library failed), 15 (cancelled). The
    // library's use of the archive ends here in every case.
    int Extract(IByteProgress* progress, IDiskSpaceCheck* spaceCheck) override;
    void Release() { library_.Release(archive_); }

private:
    DecoderLibrary& library_;
    DecoderArchive archive_;
};
