/*
 * Locates a payload in a package file, loads its footer and tables into memory and answers
 * look-ups from them. GetPackagePath has to run before Open, because Open uses the path it stores.
 * Open keeps the handle, reads the footer, and then ReadTables turns the footer's offsets and
 * counts into entries_ and nameValues_. The look-ups search those two vectors, so they find
 * nothing until Open has filled them. Paths are built by joining a table name to the package
 * folder for external files, or to a target folder for payload entries.
 */
#include "stubs/setup/bootstrapper/PayloadExtractor.h"

#include "platform/core/AccountRights.h"
#include "platform/core/FileUtil.h"
#include "platform/core/PathUtil.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/UserMessages.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/ExtractResult.h"
#include "stubs/setup/bootstrapper/FormattedReferences.h"
#include "stubs/setup/bootstrapper/IArchiveExtraction.h"
#include "stubs/setup/bootstrapper/PayloadFormat.h"

#include <cstring>

using namespace PayloadFormat;

namespace {

// ReadTables multiplies this by four on each retry: 64 KiB, 256 KiB, 1 MiB and so on.
constexpr size_t kFirstTableChunk = 64 * 1024;

// The wrapper gives the call the argument-free signature that the windowsVolume seam needs.
RcString WindowsVolume() { return ResolveFormatted(L"[WindowsVolume]", false); }

// An empty folder stays empty, because GetTargetFolder takes an empty prerequisiteFolder_ to mean
// "not set". "C:\Temp" becomes "C:\Temp\", while "C:\" is returned unchanged.
RcString WithBackslash(const RcString& folder) {
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == L'\\') return folder;
    return folder + L'\\';
}

// The text for users: the resource string, or the English one when the
// current resource module lacks it.
RcString FormatFailure(UINT id, const wchar_t* fallback, const RcString& path, DWORD error) {
    const RcString shown(PathUtil::StripLongPathPrefix(path.Std()));
    const RcString message = FormatSystemMessage(error);
    RcString text = FormatResourceString(id, shown.GetString(), message.GetString());
    // The fallback receives the same two strings in the same order, path and then system message,
    // so its format needs exactly two string placeholders.
    if (text.IsEmpty()) text.Format(fallback, shown.GetString(), message.GetString());
    return text;
}

// Exactly count bytes at position; a short read fails with ERROR_HANDLE_EOF.
bool ReadFileAt(HANDLE file, int64_t position, void* buffer, uint32_t count) {
    LARGE_INTEGER at;
    at.QuadPart = position;
    // Seeking from the start of the file makes each read independent of where an earlier one left
    // the file pointer.
    if (position < 0 || !SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // ReadFile may deliver less than was asked. If 100 bytes are wanted and 60 arrive, out moves
    // on by 60 and the next pass asks for 40.
    while (count > 0) {
        DWORD read = 0;
        if (!ReadFile(file, out, count, &read, nullptr)) return false;
        // A successful read of zero bytes means the end of the file; without this test the loop
        // would never finish. The error is set by hand because ReadFile succeeded and callers
        // consult GetLastError.
        if (read == 0) {
            SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        out += read;
        count -= read;
    }
    return true;
}

}  // namespace

PayloadExtractor::Seams PayloadExtractor::RealSeams() { return Seams{&IsLocalSystemAccount, &WindowsVolume}; }

PayloadExtractor::Seams& PayloadExtractor::GetSeams() {
    // One instance serves the whole process, so a replaced seam affects every extractor until it
    // is put back, for instance from RealSeams.
    static Seams seams = RealSeams();
    return seams;
}

PayloadExtractor::PayloadExtractor()
    : extractionFolder_(RcString(L"\\\\?\\") + FileUtil::GetTempFolder()), filter_(0, kInvertedHead) {}

PayloadExtractor::~PayloadExtractor() {
    // An exception that escaped a destructor would end the process.
    try {
        DeleteReservedFiles();
        DeleteExtractedFiles();
    } catch (...) {
        // Clean-up reports nothing; a lack of memory here leaves files behind.
    }
}

int PayloadExtractor::GetPackagePath(const RcString& path) {
    if (!path.IsEmpty()) {
        packagePath_ = path;
    } else {
        // Grow the buffer instead of failing on a long module path.
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            // On a buffer that is too small the function fills it and returns its full size, so
            // only a length below the size proves the path is complete.
            const DWORD length = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
            if (length == 0) return kExtractNoModuleName;
            if (length < buffer.size()) {
                buffer.resize(length);
                break;
            }
            // The sizes run 260, 520, 1040 up to 33280, which is past the longest path Windows
            // supports, so a failure at that size is final. Failing returns leave packagePath_ and
            // packageFolder_ as they were.
            if (buffer.size() >= 32768) return kExtractNoModuleName;
            buffer.resize(buffer.size() * 2);
        }
        packagePath_ = RcString(std::move(buffer));
    }
    packageFolder_ = FileUtil::GetFolderPart(packagePath_) + L'\\';
    return kExtractOk;
}

bool PayloadExtractor::IsExternalMode() const { return (footer_.flags & kFlagExternalFiles) != 0; }

// The error comes in as an argument so that it is captured before the formatting calls can
// overwrite the thread's last error. Returning the code lets callers report and leave in one
// statement.
int PayloadExtractor::ReadFailed(const RcString& path, DWORD error) {
    lastErrorText_ = FormatFailure(IDS_READ_FILE_FAILED, L"Failed to read from file \"%s\". Error: %s", path, error);
    return kExtractIoError;
}

int PayloadExtractor::WriteFailed(const RcString& path, DWORD error) {
    lastErrorText_ = FormatFailure(IDS_WRITE_FILE_FAILED, L"Failed to write in file \"%s\". Error: %s", path, error);
    return kExtractIoError;
}

// A payload that lacks an entry its own flags require is damaged input, not
// an internal error: it is reported like an unreadable payload.
int PayloadExtractor::MissingEntry() {
    // Called for its text; its I/O code is dropped in favour of the one below.
    ReadFailed(packagePath_, ERROR_INVALID_DATA);
    return kExtractBadFooter;
}

int PayloadExtractor::Open() {
    // Target paths are made by plain concatenation of folder and name, so the separator must be in
    // place before any look-up.
    extractionFolder_ = WithBackslash(extractionFolder_);
    prerequisiteFolder_ = WithBackslash(prerequisiteFolder_);
    // Sharing for reading only keeps others from writing to or deleting the package while its
    // offsets are in use.
    file_.Reset(CreateFileW(packagePath_, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_) return ReadFailed(packagePath_, GetLastError());
    const int result = ReadFooter(file_.Get());
    if (result != kExtractOk) {
        if (result == kExtractIoError) ReadFailed(packagePath_, GetLastError());
        return result;
    }
    // Set as soon as the footer is known, even if the tables then fail to load.
    // DeleteExtractedFiles does nothing without this flag.
    opened_ = true;
    return ReadTables();
}

bool PayloadExtractor::ReadAt(int64_t position, void* buffer, uint32_t count) {
    return ReadFileAt(file_.Get(), position, buffer, count);
}

int PayloadExtractor::ReadFooter(HANDLE file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return kExtractIoError;
    fileSize_ = size.QuadPart;
    // Reads go through the handle passed in, not file_, so the method also works on a file this
    // object does not own. fileSize_ is replaced all the same, and ReadTableBytes relies on it.
    const PayloadReadAt readAt = [file](int64_t position, void* buffer, uint32_t count) {
        return ReadFileAt(file, position, buffer, count);
    };
    return LocatePayloadFooter(fileSize_, readAt, footer_);
}

// Reads up to wanted bytes at position, fewer when the file ends first.
int PayloadExtractor::ReadTableBytes(int64_t position, std::vector<uint8_t>& bytes, size_t wanted) {
    // A position equal to the file size is accepted and gives an empty buffer, which is left to
    // the parser to judge.
    if (position < 0 || position > fileSize_) return ReadFailed(packagePath_, ERROR_NEGATIVE_SEEK);
    const int64_t left = fileSize_ - position;
    // The comparison is done in 64 bits, before narrowing. With 40000 bytes left and 65536 wanted,
    // count is 40000.
    const size_t count = static_cast<int64_t>(wanted) < left ? wanted : static_cast<size_t>(left);
    try {
        bytes.resize(count);
    } catch (const std::bad_alloc&) {
        return kExtractOutOfMemory;
    }
    if (count > 0 && !ReadAt(position, bytes.data(), static_cast<uint32_t>(count))) {
        return ReadFailed(packagePath_, GetLastError());
    }
    return kExtractOk;
}

int PayloadExtractor::ReadTables() {
    // A table's size shows only while it is decoded: read a chunk and read a
    // larger one while the records run past its end.
    auto readTable = [this](uint32_t offset, auto parse) -> int {
        const int64_t position = footer_.Position(offset);
        std::vector<uint8_t> bytes;
        // Each retry reads again from the table's start, not from where the last chunk ended, so
        // the parser never has to resume in the middle of a record.
        for (size_t chunk = kFirstTableChunk;; chunk *= 4) {
            int result = ReadTableBytes(position, bytes, chunk);
            if (result != kExtractOk) return result;
            switch (parse(bytes)) {
            case TableParse::kOk:
                return kExtractOk;
            case TableParse::kTruncated:
                // Fewer bytes than requested means the file has ended, so a larger chunk could not
                // help. This is what stops the growth on a damaged table.
                if (bytes.size() < chunk) return ReadFailed(packagePath_, ERROR_HANDLE_EOF);
                // Leaves the switch only; the loop goes on with a chunk four times as large.
                break;
            case TableParse::kEmptyName:
                return ReadFailed(packagePath_, ERROR_INVALID_DATA);
            case TableParse::kBadName:
                // Supplies the text, while the different code lets callers tell a rejected name
                // from a file that could not be read.
                ReadFailed(packagePath_, ERROR_INVALID_NAME);
                return kExtractBadFooter;
            }
        }
    };

    if (footer_.entryCount > 0) {
        std::vector<PayloadEntry> entries;
        const int result = readTable(footer_.fileTableOffset, [&](const std::vector<uint8_t>& bytes) {
            // Drops whatever a try with a shorter chunk had already decoded.
            entries.clear();
            size_t used = 0;
            return ParseFileTable(bytes.data(), bytes.size(), footer_.entryCount, entries, used);
        });
        if (result != kExtractOk) return result;
        // Replaced only after a complete parse, so a failure leaves the earlier table in place.
        entries_ = std::move(entries);
    }
    // Values already loaded are kept when Open is called again, unlike the entries, which are read
    // anew.
    if (nameValues_.empty() && footer_.nameValueCount > 0) {
        std::vector<PayloadNameValue> values;
        const int result = readTable(footer_.nameValueTableOffset, [&](const std::vector<uint8_t>& bytes) {
            values.clear();
            size_t used = 0;
            return ParseNameValueTable(bytes.data(), bytes.size(), footer_.nameValueCount, values, used);
        });
        if (result != kExtractOk) return result;
        nameValues_ = std::move(values);
    }
    // Clean-up goes by this flag, so files from before this Open do not count as extracted.
    for (PayloadEntry& entry : entries_) entry.extracted = false;
    return kExtractOk;
}

RcString PayloadExtractor::GetFileId() const { return RcString(footer_.GetId()); }

RcString PayloadExtractor::GetArchiveSubfolder() const {
    if (!archiveSubfolderOverride_.IsEmpty()) return archiveSubfolderOverride_;
    return GetFileId().Left(7);
}

int PayloadExtractor::FindEntry(uint32_t kind, uint32_t group) const {
    // Table order decides between duplicates: the earliest match wins.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].kind == kind && entries_[i].group == group) return static_cast<int>(i);
    }
    return -1;
}

int PayloadExtractor::FindEntryByName(const RcString& name, uint32_t kind) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].kind == kind && entries_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

int PayloadExtractor::FindNameValue(uint32_t kind) const {
    for (size_t i = 0; i < nameValues_.size(); ++i) {
        if (nameValues_[i].kind == kind) return static_cast<int>(i);
    }
    return -1;
}

RcString PayloadExtractor::GetBesidePath(const RcString& name) const { return WithBackslash(packageFolder_) + name; }

RcString PayloadExtractor::GetTargetFolder(uint32_t kind) const {
    if (IsPrerequisiteKind(kind) && !prerequisiteFolder_.IsEmpty()) return prerequisiteFolder_;
    return extractionFolder_;
}

// In external mode -1 means "no group", not failure, since path is filled in. In payload mode -1
// means nothing was found and path is untouched.
int PayloadExtractor::ResolveFilePath(const RcString& name, RcString& path) const {
    if (IsExternalMode()) {
        // "\\server\a.exe" and "D:\a.exe" count as absolute; "sub\a.exe" is looked for beside the
        // package.
        const bool absolute = name.Left(2) == L"\\\\" || (name.GetLength() > 1 && name[1] == L':');
        path = absolute ? name : GetBesidePath(name);
        return -1;
    }
    int index = FindEntryByName(name, kKindPrerequisite);
    if (index < 0) index = FindEntryByName(name, kKindPrerequisiteArchive);
    if (index < 0) return -1;
    const PayloadEntry& entry = entries_[static_cast<size_t>(index)];
    // This is where the entry belongs; whether it has been extracted yet is not checked.
    path = GetTargetFolder(entry.kind) + entry.name;
    return static_cast<int>(entry.group);
}

void PayloadExtractor::GetSettingsFileLocation(RcString& path, int64_t& position, uint32_t& size) const {
    path.Empty();
    position = 0;
    size = 0;
    if (footer_.flags & kFlagSettingsEntry) {
        const int index = FindEntry(kKindSettings, kGroupSettings);
        // The flag settles the source: a missing entry gives an empty path, with no fall-back to
        // an external file.
        if (index < 0) return;
        const PayloadEntry& entry = entries_[static_cast<size_t>(index)];
        path = packagePath_;
        position = footer_.Position(entry.offset);  // a moved payload keeps working
        size = entry.size;
        return;
    }
    const int index = FindNameValue(kKindSettings);
    if (index < 0) return;
    path = GetBesidePath(nameValues_[static_cast<size_t>(index)].name);
    DWORD fileSize = 0;
    // If the query fails, path stays set with size 0, and ReadSettingsText then returns an error
    // instead of empty text.
    if (FileUtil::QueryFileSize(path, fileSize)) size = fileSize;
}

int PayloadExtractor::ReadSettingsText(std::wstring& text) const {
    text.clear();
    RcString path;
    int64_t position = 0;
    uint32_t size = 0;
    GetSettingsFileLocation(path, position, size);
    if (path.IsEmpty()) return kExtractOk;
    // Opens its own handle because the path may be an external file; file_ and its position are
    // not disturbed.
    ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return kExtractIoError;
    // The text follows a two-byte mark and is UTF-16: anything shorter or odd is damaged.
    if (size < 2 || size % 2 != 0) return kExtractBadFooter;
    LARGE_INTEGER at;
    at.QuadPart = position + 2;
    if (at.QuadPart < 0 || !SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN)) return kExtractIoError;
    const uint32_t bytes = size - 2;
    // A size of 10 leaves 8 bytes after the mark, so 4 characters. The subtraction above cannot
    // wrap, as sizes below 2 were turned away.
    std::wstring buffer(bytes / 2, L'\0');
    DWORD read = 0;
    // A file holding just the mark skips the read and yields empty text. text is assigned only
    // after a full read, so errors leave it empty.
    if (bytes > 0 && (!ReadFile(file.Get(), &buffer[0], bytes, &read, nullptr) || read != bytes)) {
        return kExtractIoError;
    }
    text = std::move(buffer);
    return kExtractOk;
}

void PayloadExtractor::MarkExtracted(int entryIndex, bool fromPayload) {
    // An index that is out of range or not from the payload is ignored, so it cannot flag an
    // unrelated entry for clean-up.
    if (fromPayload && entryIndex >= 0 && static_cast<size_t>(entryIndex) < entries_.size()) {
        entries_[static_cast<size_t>(entryIndex)].extracted = true;
    }
}

void PayloadExtractor::AddToDeleteList(const RcString& path) {
    for (const RcString& listed : deleteList_) {
        // Windows file names ignore case, so "C:\A.txt" and "c:\a.txt" are listed once.
        if (listed.CompareNoCase(path) == 0) return;
    }
    deleteList_.push_back(path);
}

int PayloadExtractor::ExtractArchives(const std::vector<int>& plainEntries, const std::vector<int>& archives,
                                      const ExtractionCallbacks* callbacks, bool fromPayload) {
    // A decoder is required only when the batch holds archives; plain entries alone go to the
    // worker below.
    if (!archives.empty()) {
        if (archives_ == nullptr) return kExtractNoDecoder;
        return archives_->ExtractArchives(*this, plainEntries, archives, callbacks, fromPayload);
    }
    DecoderWorker worker(*this, plainEntries, {});
    return worker.Run(callbacks);
}

int64_t PayloadExtractor::GetArchivesContentSize(const std::vector<int>& archives, bool fromPayload) {
    // -1 stands for an unknown size, which 0 could not, being a possible size.
    if (archives_ == nullptr) return -1;
    return archives_->GetArchivesContentSize(*this, archives, fromPayload);
}
