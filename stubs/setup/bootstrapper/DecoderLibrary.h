#pragma once
// The payload's decoder library "decoder.dll": loading by full path, a true
// use count, and the calls on one archive. Each accepted InitExtraction gets
// exactly one EndExtraction, each Load exactly one use, and the module is
// freed when the last use is released. Calls for one archive come from one
// thread at a time; Load and Release from the thread that owns the batch.
#include "platform/core/Holders.h"
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/DecoderContext.h"

#include <cstdint>
#include <string>

// One archive handed to the library: the record and the setup's state beside it.
struct DecoderArchive {
    DecoderArchive() : context() {}
    DecoderArchive(const DecoderArchive&) = delete;
    DecoderArchive& operator=(const DecoderArchive&) = delete;

    DecoderContext context;
    ScopedHandle file;        // the archive, opened for reading
    std::wstring password;    // context.password points here
    bool referenced = false;  // holds one use of the library
    bool opened = false;      // InitExtraction accepted it; EndExtraction is owed
};

class DecoderLibrary {
public:
    // The process-wide library of the setup.
    static DecoderLibrary& Process();

    DecoderLibrary() = default;
    // Frees the module even when uses were never released.
    ~DecoderLibrary() = default;
    DecoderLibrary(const DecoderLibrary&) = delete;
    DecoderLibrary& operator=(const DecoderLibrary&) = delete;

    // Adds a use for archive (at most one per archive). The first use loads
    // path by its full path, dependencies from System32 only, checks that the
    // module came from that file and that it exports all four entry points.
    // False (and no use) when it cannot be loaded or checked, or while another
    // file is loaded.
    bool Load(const RcString& path, DecoderArchive& archive);

    // Opens archivePath (generic read, share read) and fills the record: the
    // position and size, the target folder with a backslash appended unless
    // it is empty, the password (empty when none), the filter (may be null).
    // Returns the library's answer, 0 = accepted. Without a use of the
    // library, or with a target folder that does not fit the record, the
    // archive is refused with DecoderInitResult::kBadArgument and nothing is called.
    int InitExtraction(DecoderArchive& archive, const RcString& archivePath, uint64_t offset, uint64_t size,
                       IByteFilter* filter, const RcString& targetFolder, const RcString& password);

    // The total decoded size; 0 for an archive that is not open.
    uint64_t GetTotalFilesSize(DecoderArchive& archive);
    // Decodes into the record's target folder: 0 done, 3 failed, 5 cancelled;
    // any other answer of the library counts as failed (3). 3 when not open.
    int ExtractAllFiles(DecoderArchive& archive);
    // Ends the library's use of the archive (once) and closes its file.
    void EndExtraction(DecoderArchive& archive);
    // EndExtraction, then gives up the archive's use; the last use frees the module.
    void Release(DecoderArchive& archive);

    int GetUseCount() const { return useCount_; }
    bool IsLoaded() const { return module_.IsValid(); }

private:
    void Unload();

    LibraryHandle module_;
    RcString loadedPath_;
    int useCount_ = 0;
    DecoderInitExtractionFn init_ = nullptr;
    DecoderGetTotalFilesSizeFn totalSize_ = nullptr;
    DecoderExtractAllFilesFn extractAll_ = nullptr;
    DecoderEndExtractionFn end_ = nullptr;
};
