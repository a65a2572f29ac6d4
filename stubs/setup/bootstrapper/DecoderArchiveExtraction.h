#pragma once
// The archive batches of the payload reader, decoded by the payload's own
// decoder library. Plug it in with PayloadExtractor::SetArchiveExtraction;
// it must outlive the extractor's use of it.
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/IArchiveExtraction.h"

#include <windows.h>
#include <vector>

class DecoderLibrary;

// What the JAR unpacker thread is given: the folders whose ".pack" files
// become ".jar" files, a text it does not use, its progress (may be null) and
// the event it waits for before it starts (null: start at once).
struct JarUnpackState {
    std::vector<RcString> folders;
    RcString text;
    IItemProgress* progress = nullptr;
    HANDLE startEvent = nullptr;
};
// The unpacker's thread routine; its exit code is the phase's result (0 = done).
using JarUnpackRoutine = DWORD(WINAPI*)(void* state);

class DecoderArchiveExtraction : public IArchiveExtraction {
public:
    // library: usually DecoderLibrary::Process(). jarUnpacker: the routine of
    // the JAR phase, or null when this build has none (the phase is then
    // skipped with a log line).
    explicit DecoderArchiveExtraction(DecoderLibrary& library, JarUnpackRoutine jarUnpacker = nullptr)
        : library_(library), jarUnpacker_(jarUnpacker) {}

    // Copies and checks the decoder library (11 when that fails), opens every
    // archive through it (11: it cannot be loaded; 14: an archive is refused;
    // no later archive is opened), then runs the plain entries and the
    // archives on a DecoderWorker: 0, the plain copy's result, 14 (decoding
    // failed), 15 (cancelled). Completed archives stay marked. The JAR phase
    // follows a successful batch. Every use of the library ends before return.
    int ExtractArchives(PayloadExtractor& extractor, const std::vector<int>& plainEntries,
                        const std::vector<int>& archives, const ExtractionCallbacks* callbacks,
                        bool fromPayload) override;
    // The sum of the archives' decoded sizes; -1 when the library cannot be
    // copied or loaded or an archive is refused.
    int64_t GetArchivesContentSize(PayloadExtractor& extractor, const std::vector<int>& archives,
                                   bool fromPayload) override;

private:
    int RunJarPhase(std::vector<RcString> folders, IItemProgress* progress);

    DecoderLibrary& library_;
    JarUnpackRoutine jarUnpacker_;
};
