#pragma once
// The record that the setup fills and hands to every entry point of the
// decoder library "decoder.dll", the entry points' types and names, and their
// result codes. The record is 576 bytes, little-endian, laid out for 32-bit
// Windows; the setup zeroes it before it fills it.
#include "stubs/setup/bootstrapper/ExtractionInterfaces.h"
#include <windows.h>
#include <cstddef>
#include <cstdint>

constexpr size_t kDecoderTargetFolderChars = 260;

struct DecoderContext {
    // The file that holds the archive, opened by the setup for reading. The
    // setup owns it; the library reads it at explicit positions and never
    // closes it.
    HANDLE archiveFile;
    uint32_t reserved1;
    // File position of the archive's first byte.
    uint64_t archiveOffset;
    // Bytes of the archive; 0 means up to the end of the file.
    uint64_t archiveSize;
    // Folder for the decoded files: NUL-terminated, ending with a backslash;
    // empty when the context only answers size queries.
    wchar_t targetFolder[kDecoderTargetFolderChars];
    // The package password, NUL-terminated; null or empty when there is none.
    const wchar_t* password;
    uint32_t reserved2;
    IByteProgress* progress;
    IDiskSpaceCheck* spaceCheck;
    // Restores the archive's inverted head; null for an archive stored plainly.
    // Positions passed to it count from the archive's first byte.
    IByteFilter* filter;
    // The library's own state for this record: set by InitExtraction, cleared
    // by EndExtraction. The setup leaves it alone.
    void* decoderState;
    // The setup's own holder of archiveFile; the library never looks at it.
    uint64_t setupReserved;
};

static_assert(offsetof(DecoderContext, archiveFile) == 0, "layout");
static_assert(offsetof(DecoderContext, archiveOffset) == 8, "layout");
static_assert(offsetof(DecoderContext, archiveSize) == 16, "layout");
static_assert(offsetof(DecoderContext, targetFolder) == 24, "layout");
static_assert(offsetof(DecoderContext, password) == 544, "layout");
static_assert(offsetof(DecoderContext, progress) == 552, "layout");
static_assert(offsetof(DecoderContext, spaceCheck) == 556, "layout");
static_assert(offsetof(DecoderContext, filter) == 560, "layout");
static_assert(offsetof(DecoderContext, decoderState) == 564, "layout");
static_assert(offsetof(DecoderContext, setupReserved) == 568, "layout");
static_assert(sizeof(DecoderContext) == 576, "layout");

// Results of "InitExtraction": 0 accepts the archive, anything else refuses it.
enum class DecoderInitResult : int {
    kAccepted = 0,
    kBadArgument = 1,      // no record, or an invalid archive handle
    kReadFailed = 2,       // the archive's bytes could not be read
    kNotAnArchive = 3,     // no archive, or a damaged one
    kUnsupported = 4,      // zip64, a split archive, an unknown method or encryption
    kPasswordMissing = 5,  // the archive is encrypted and no password was given
    kPasswordWrong = 6,    // the password does not match the archive's verifier
    kOutOfMemory = 7,
};

// Results of "ExtractAllFiles".
enum class DecoderExtractResult : int {
    kSucceeded = 0,
    kFailed = 3,     // read, write, checksum, password or path failure, or space refused
    kCancelled = 5,  // the progress object asked to stop
};

// The entry points, looked up by these names. Each takes the record as its
// only argument and uses the standard Windows calling convention.
using DecoderInitExtractionFn = int(WINAPI*)(DecoderContext*);
using DecoderGetTotalFilesSizeFn = uint64_t(WINAPI*)(DecoderContext*);
using DecoderExtractAllFilesFn = int(WINAPI*)(DecoderContext*);
using DecoderEndExtractionFn = void(WINAPI*)(DecoderContext*);

constexpr const char kDecoderInitExtraction[] = "InitExtraction";
constexpr const char kDecoderGetTotalFilesSize[] = "GetTotalFilesSize";
constexpr const char kDecoderExtractAllFiles[] = "ExtractAllFiles";
constexpr const char kDecoderEndExtraction[] = "EndExtraction";
