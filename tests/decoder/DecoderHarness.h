#pragma once
// Drives the built decoder.dll the way the setup does: the library loaded by
// its path, a zeroed DecoderContext per archive, the archive file opened for
// reading by the caller.
#include "platform/core/Holders.h"
#include "stubs/setup/bootstrapper/DecoderContext.h"
#include <cstdint>
#include <string>

class DecoderApi {
public:
    // Loads TW_BINDIR\stubs\setup\decoder\decoder.dll; Loaded() tells whether
    // the module and all four entry points were found.
    DecoderApi();
    bool Loaded() const;

    DecoderInitExtractionFn InitExtraction = nullptr;
    DecoderGetTotalFilesSizeFn GetTotalFilesSize = nullptr;
    DecoderExtractAllFilesFn ExtractAllFiles = nullptr;
    DecoderEndExtractionFn EndExtraction = nullptr;

private:
    LibraryHandle module_;
};

// One archive through one context. The archive lies at offset in the file
// (size 0: up to the end). EndExtraction runs at destruction.
class DecoderRun {
public:
    DecoderRun(const DecoderApi& api, const std::wstring& archivePath, uint64_t offset = 0, uint64_t size = 0);
    ~DecoderRun();
    DecoderRun(const DecoderRun&) = delete;
    DecoderRun& operator=(const DecoderRun&) = delete;

    DecoderContext& Context() { return context_; }
    bool FileOpened() const { return file_.IsValid(); }

    // Fills the target folder (a trailing backslash is added to a non-empty
    // one), the password and the filter, and calls InitExtraction.
    int Init(const std::wstring& target, const wchar_t* password = nullptr, IByteFilter* filter = nullptr);
    uint64_t Total() { return api_.GetTotalFilesSize(&context_); }
    int Extract(IByteProgress* progress = nullptr, IDiskSpaceCheck* spaceCheck = nullptr);
    void End() { api_.EndExtraction(&context_); }

private:
    const DecoderApi& api_;
    ScopedHandle file_;
    DecoderContext context_{};
    std::wstring password_;
};

// A fixture made at build time: TW_BINDIR\tests\decoder\fixtures\name.
std::wstring FixturePath(const std::wstring& name);
