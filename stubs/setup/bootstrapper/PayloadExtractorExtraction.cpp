// PayloadExtractor: putting entries on disk.
#include "stubs/setup/bootstrapper/PayloadExtractor.h"

#include "platform/core/FileUtil.h"
#include "platform/core/PathUtil.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/SetupLog.h"
#include "platform/core/UserMessages.h"
#include "stubs/setup/bootstrapper/ExtractResult.h"
#include "stubs/setup/bootstrapper/PayloadFormat.h"

#include <algorithm>
#include <memory>
#include <new>

using namespace PayloadFormat;

namespace {

// Copies payload entries to disk and works out which of them a request needs. Requests for whole
// groups collect indexes, split them into plain files and archives, and pass them to
// ExtractArchives; requests for one file go to ExtractEntry, which leaves the byte copy to
// CopyEntryData. The extracted flag of an entry keeps a finished file from being written twice. In
// external mode paths come from the name/value table instead, and external archives are decoded
// only when the footer's flag says so. ReserveSpace holds disk space with placeholder files until
// DeleteReservedFiles removes them.
constexpr uint32_t kCopyChunk = 64 * 1024;
constexpr uint64_t kMaxPlaceholder = 2147483647;

IByteProgress* ProgressOf(const ExtractionCallbacks* callbacks) { return callbacks ? callbacks->progress : nullptr; }
IDiskSpaceCheck* SpaceCheckOf(const ExtractionCallbacks* callbacks) {
    return callbacks ? callbacks->spaceCheck : nullptr;
}

RcString WithoutPrefix(const RcString& path) { return RcString(PathUtil::StripLongPathPrefix(path.Std())); }

// The name with the part from its last '.' (after the last backslash) replaced by ".msi".
RcString MsiNameOf(const RcString& name) {
    // The backslash test keeps a dot in a folder name from being cut: "a.b\pack" has its dot at 1
    // and its backslash at 3, so it becomes "a.b\pack.msi", while "pack.cab" becomes "pack.msi".
    const int dot = name.ReverseFind(L'.');
    const int slash = name.ReverseFind(L'\\');
    return (dot > slash ? name.Left(dot) : name) + L".msi";
}

// Only the first two characters count, so "/abc" matches too, and a leading space prevents a
// match.
bool StartsWithAdminOption(const RcString& commandLine) {
    return commandLine.GetLength() >= 2 && commandLine[0] == L'/' && (commandLine[1] == L'a' || commandLine[1] == L'A');
}

}  // namespace

// Copies one entry into the folder for its kind and may be called again: a finished entry returns
// at once. The order matters: the drive and the space are checked before progress is reported or a
// folder is made, and extracted is set only after a complete copy, so a failed one is retried by
// the next call.
int PayloadExtractor::ExtractEntry(int index, const ExtractionCallbacks* callbacks) {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return MissingEntry();
    PayloadEntry& entry = entries_[static_cast<size_t>(index)];
    if (entry.extracted) return kExtractOk;

    const RcString folder = GetTargetFolder(entry.kind);
    const RcString target = folder + entry.name;
    if (!FileUtil::FolderExists(FileUtil::GetPathRoot(folder))) {
        const DWORD error = GetLastError();
        // The fallback code keeps a failure from being reported with error 0.
        WriteFailed(target, error ? error : ERROR_PATH_NOT_FOUND);
        return kExtractTargetUnusable;
    }
    if (!HasFreeSpace(WithoutPrefix(folder), entry.size)) {
        IDiskSpaceCheck* check = SpaceCheckOf(callbacks);
        // The callback has the last word when space is short: if it agrees, extraction goes on.
        // Without a callback the shortage is final.
        if (check == nullptr || !check->CheckSpace(folder, entry.size)) {
            LogIfOn((RcString(L"Not enough disk space to extract file:") + folder + entry.name).GetString());
            return kExtractNoDiskSpace;
        }
    }
    IByteProgress* progress = ProgressOf(callbacks);
    if (progress) {
        progress->BeginItem(entry.size);
        progress->ReportFile(WithoutPrefix(target), entry.group);
    }
    // Listed before the file is created, so the entry is on the delete list however the copy ends.
    if (entry.kind == kKindLanguage) AddToDeleteList(target);
    // CreateFileW makes no folders, and an entry's name may contain subfolders.
    FileUtil::CreateFolderPath(target, false, &createdFolders_);

    int result = kExtractOk;
    {
        // This scope closes the handle before the cleanup below. The file is opened with no
        // sharing, so DeleteFileW would fail while the handle is open.
        ScopedHandle out(CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out) {
            const DWORD error = GetLastError();
            WriteFailed(target, error);
            LogIfOn((RcString(L"Failed to extract file:") + target + L" Error:" + FormatSystemMessage(error))
                        .GetString());
            return kExtractIoError;
        }
        result = CopyEntryData(entry, out.Get(), target, callbacks);
    }
    if (result != kExtractOk) {
        // A partial copy is never taken for the file; the next request starts over.
        DeleteFileW(target);
        return result;
    }
    entry.extracted = true;
    return kExtractOk;
}

// Works on the shared file_ and filter_, so both are set to the entry's start before the loop. An
// entry of size 0 skips the loop and leaves an empty file. On failure or cancellation the partial
// file stays, and ExtractEntry deletes it.
int PayloadExtractor::CopyEntryData(const PayloadEntry& entry, HANDLE target, const RcString& targetPath,
                                    const ExtractionCallbacks* callbacks) {
    LARGE_INTEGER at;
    at.QuadPart = footer_.Position(entry.offset);
    if (at.QuadPart < 0 || !SetFilePointerEx(file_.Get(), at, nullptr, FILE_BEGIN)) {
        // With a negative position no seek was tried, so there is no last error to report and one
        // is supplied.
        return ReadFailed(packagePath_, at.QuadPart < 0 ? ERROR_NEGATIVE_SEEK : GetLastError());
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyChunk]);
    if (!buffer) return kExtractOutOfMemory;
    // The inverted head is counted from the entry's first byte; a position left over from the
    // previous entry would complement the wrong bytes or none.
    filter_.ResetPosition();
    const bool inverted = (entry.flags & kEntryInverted) != 0;
    IByteProgress* progress = ProgressOf(callbacks);

    uint32_t left = entry.size;
    uint64_t copied = 0;
    while (left > 0) {
        if (progress && progress->IsCancelled()) return kExtractCancelled;
        const DWORD wanted = std::min(left, kCopyChunk);
        DWORD read = 0;
        if (!ReadFile(file_.Get(), buffer.get(), wanted, &read, nullptr)) return ReadFailed(packagePath_, GetLastError());
        if (read == 0) return ReadFailed(packagePath_, ERROR_HANDLE_EOF);  // the entry runs past the file's end
        if (inverted) filter_.Filter(buffer.get(), read);
        DWORD written = 0;
        if (!WriteFile(target, buffer.get(), read, &written, nullptr) || written != read) {
            return WriteFailed(targetPath, GetLastError());
        }
        // Counts what was really read, not what was wanted, because a read may come back short.
        left -= read;
        copied += read;
        if (progress) progress->Update(copied);
    }
    return kExtractOk;
}

// Entries are taken in table order, whatever the order of groups, and finished ones are skipped.
// When nothing is left the call succeeds without reaching ExtractArchives.
int PayloadExtractor::ExtractGroups(const std::vector<uint32_t>& groups, const ExtractionCallbacks* callbacks) {
    std::vector<int> plain;
    std::vector<int> archives;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const PayloadEntry& entry = entries_[i];
        if (entry.extracted || std::find(groups.begin(), groups.end(), entry.group) == groups.end()) continue;
        (IsArchiveKind(entry.kind) ? archives : plain).push_back(static_cast<int>(i));
    }
    if (plain.empty() && archives.empty()) return kExtractOk;
    return ExtractArchives(plain, archives, callbacks, true);
}

// Mode 1 asks for the application files, mode 2 for everything, and mode 0 for the package alone.
// Two settings force the full set whatever the mode: a non-empty fileExtractFirst_ and a command
// line that starts with the admin option. packagePath is set before extraction starts, so it can
// be filled in even when the call then fails.
int PayloadExtractor::ExtractPackageFiles(RcString& packagePath, const ExtractionCallbacks* callbacks, int mode) {
    const bool fullSet = mode == 2 || !fileExtractFirst_.IsEmpty() || StartsWithAdminOption(msiCommandLine_);
    if (IsExternalMode()) {
        if (footer_.flags & kFlagDecodeExternal) {
            return ExtractExternalArchives(packagePath, callbacks, fullSet || mode != 0, fullSet || mode != 1);
        }
        const int index = FindNameValue(kKindPackage);
        if (index < 0) return MissingEntry();
        packagePath = GetBesidePath(nameValues_[static_cast<size_t>(index)].name);
        return kExtractOk;
    }

    const bool inArchive = (footer_.flags & kFlagPackageInArchive) != 0;
    const uint32_t filesGroup = inArchive ? kGroupFilesArchive : kGroupFiles;
    const uint32_t packageGroup = inArchive ? kGroupPackageArchive : kGroupPackage;
    // Looked up in mode 1 as well, since packagePath is derived from this entry even when only the
    // files are extracted.
    const int packageIndex = FindEntry(inArchive ? kKindPackageArchive : kKindPackage, packageGroup);
    if (packageIndex < 0) return MissingEntry();

    std::vector<uint32_t> groups;
    if (fullSet) {
        groups = {filesGroup, packageGroup};
    } else if (mode == 1) {
        groups = {filesGroup};
    } else {
        groups = {packageGroup};
        // The application files come later: their space is taken now.
        uint64_t bytes = 0;
        std::vector<int> archives;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const PayloadEntry& entry = entries_[i];
            if (entry.group != filesGroup || entry.extracted) continue;
            // Archives are measured by their content, because their stored size is not what they
            // will occupy once decoded.
            if (IsArchiveKind(entry.kind)) {
                archives.push_back(static_cast<int>(i));
            } else {
                bytes += entry.size;
            }
        }
        if (!archives.empty()) {
            const int64_t content = GetArchivesContentSize(archives, true);
            if (content > 0) bytes += static_cast<uint64_t>(content);
        }
        reservedBytes_ = bytes;
        if (ReserveSpace(bytes, callbacks) != kExtractOk) return kExtractNoDiskSpace;
    }

    const RcString& name = entries_[static_cast<size_t>(packageIndex)].name;
    // For an archive the caller needs the package that comes out of it, so the archive's name is
    // turned into an .msi name.
    packagePath = extractionFolder_ + (inArchive ? MsiNameOf(name) : name);
    return ExtractGroups(groups, callbacks);
}

// The indexes here point into nameValues_, not entries_; the false passed to
// GetArchivesContentSize and ExtractArchives goes with that, as true goes with entry indexes
// elsewhere. The package archive must be listed even if it is not extracted now, while a files
// archive is optional.
int PayloadExtractor::ExtractExternalArchives(RcString& packagePath, const ExtractionCallbacks* callbacks,
                                              bool extractFiles, bool extractPackage) {
    const int packageIndex = FindNameValue(kKindPackageArchive);
    if (packageIndex < 0) return MissingEntry();
    const int filesIndex = FindNameValue(kKindFilesArchive);
    packagePath = extractionFolder_ + GetArchiveSubfolder() + L'\\' +
                  MsiNameOf(FileUtil::GetFileNamePart(nameValues_[static_cast<size_t>(packageIndex)].name));

    std::vector<int> archives;
    if (extractPackage) archives.push_back(packageIndex);
    if (filesIndex >= 0) {
        if (extractFiles) {
            archives.push_back(filesIndex);
        } else {
            // The files are left for later, so their space is reserved now; a negative size skips
            // the reservation.
            const int64_t content = GetArchivesContentSize({filesIndex}, false);
            if (content >= 0 && ReserveSpace(static_cast<uint64_t>(content), callbacks) != kExtractOk) {
                return kExtractNoDiskSpace;
            }
        }
    }
    return ExtractArchives({}, archives, callbacks, false);
}

int PayloadExtractor::ExtractAll(const ExtractionCallbacks* callbacks) {
    if (IsExternalMode()) {
        if (!(footer_.flags & kFlagDecodeExternal)) return kExtractOk;
        RcString packagePath;
        return ExtractExternalArchives(packagePath, callbacks, true, true);
    }
    std::vector<uint32_t> groups;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const uint32_t group = entries_[i].group;
        // Skips only neighbours with the same group. Groups 7, 7, 1, 7 give the list 7, 1, 7, and
        // the repeat does no harm because ExtractGroups only tests membership.
        if (i > 0 && group == entries_[i - 1].group) continue;
        // Settings, the decoder, languages and the instance files are left out of the full set.
        if (group == kGroupPackage || group == kGroupPackageArchive || group == kGroupFiles ||
            group == kGroupFilesArchive || group >= kGroupFirstSelectable) {
            groups.push_back(group);
        }
    }
    return ExtractGroups(groups, callbacks);
}

int PayloadExtractor::ExtractAppxPackage(RcString& path, const ExtractionCallbacks* callbacks) {
    if (IsExternalMode()) {
        const int index = FindNameValue(kKindAppx);
        if (index < 0) return MissingEntry();
        path = GetBesidePath(nameValues_[static_cast<size_t>(index)].name);
        return kExtractOk;
    }
    const int index = FindEntry(kKindAppx, kGroupPackage);
    if (index < 0) return MissingEntry();
    path = extractionFolder_ + entries_[static_cast<size_t>(index)].name;
    AddToDeleteList(path);
    return ExtractEntry(index, callbacks);
}

int PayloadExtractor::ExtractNamedFile(RcString& path, const RcString& name) {
    // The name comes from the caller and both branches build a path from it, so a name such as
    // "..\x" has to be refused first.
    if (!IsSafeRelativeName(name.GetString(), static_cast<size_t>(name.GetLength()))) return MissingEntry();
    if (IsExternalMode()) {
        path = GetBesidePath(name);
        return kExtractOk;
    }
    const int index = FindEntryByName(name, kKindNamedFile);
    if (index < 0) return MissingEntry();
    path = extractionFolder_ + name;
    return ExtractEntry(index, nullptr);
}

int PayloadExtractor::ExtractInstanceTemplate(RcString& path) {
    const int index = FindEntryByName(L"instname-template.msi", kKindInstanceTemplate);
    // A payload without a template is a success that leaves path unchanged.
    if (index < 0) return kExtractOk;
    path = extractionFolder_ + entries_[static_cast<size_t>(index)].name;
    AddToDeleteList(path);
    return ExtractEntry(index, nullptr);
}

int PayloadExtractor::ExtractInstanceTransforms(int count, RcString& folder) {
    if (IsExternalMode()) {
        folder = FileUtil::GetFolderPart(packagePath_);
        return kExtractOk;
    }
    for (uint32_t group : {static_cast<uint32_t>(kGroupInstanceTemplates), static_cast<uint32_t>(kGroupInstanceTransforms)}) {
        for (int n = -1; n < count; ++n) {
            // The pass with n = -1 takes the template transform, later ones the numbered
            // transforms. A count of 2 asks for kinds 18, 20 and 21 in each of the two groups, and
            // the first one missing ends the call with an error.
            const uint32_t kind = n < 0 ? kKindTemplateTransform : kKindFirstInstanceTransform + static_cast<uint32_t>(n);
            const int index = FindEntry(kind, group);
            if (index < 0) return MissingEntry();
            const int result = ExtractEntry(index, nullptr);
            if (result != kExtractOk) return result;
        }
    }
    folder = WithoutPrefix(extractionFolder_);
    return kExtractOk;
}

// Takes up space with placeholder files in the extraction folder. Zero bytes succeed without
// creating the folder or a file.
int PayloadExtractor::ReserveSpace(uint64_t bytes, const ExtractionCallbacks* callbacks) {
    const RcString folder = WithoutPrefix(extractionFolder_);
    if (!HasFreeSpace(folder, bytes)) {
        IDiskSpaceCheck* check = SpaceCheckOf(callbacks);
        if (check == nullptr || !check->CheckSpace(folder, bytes)) {
            LogIfOn((RcString(L"Not enough disk space to extract file:") + folder).GetString());
            return kExtractNoDiskSpace;
        }
    }
    reservedBytes_ = bytes;
    if (bytes == 0) return kExtractOk;
    FileUtil::CreateFolderPath(extractionFolder_, true, &createdFolders_);

    uint64_t left = bytes;
    // Numbering goes on after earlier reservations, so no listed file is reused.
    for (size_t counter = reservedFiles_.size(); left > 0; ++counter) {
        RcString path;
        path.Format(L"%sholder%d.twph", extractionFolder_.GetString(), static_cast<int>(counter));
        ScopedHandle file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return kExtractNoDiskSpace;
        // Listed before it is sized, so DeleteReservedFiles also removes a placeholder whose
        // sizing failed.
        reservedFiles_.push_back(path);
        LARGE_INTEGER size;
        // 5000000000 bytes become two files of 2147483647 and one of 705032706.
        size.QuadPart = static_cast<LONGLONG>(std::min(left, kMaxPlaceholder));
        if (!SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) {
            return kExtractNoDiskSpace;
        }
        left -= static_cast<uint64_t>(size.QuadPart);
    }
    return kExtractOk;
}

void PayloadExtractor::DeleteReservedFiles() {
    for (const RcString& path : reservedFiles_) FileUtil::RemoveFile(path);
    // With the list empty, a second call does nothing and numbering starts at 0 again.
    reservedFiles_.clear();
}
