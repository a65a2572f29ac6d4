// PayloadExtractor: target folders and clean-up.
#include "stubs/setup/bootstrapper/PayloadExtractor.h"

#include "platform/core/FileUtil.h"
#include "platform/core/SetupLog.h"
#include "stubs/setup/bootstrapper/DeferredDeleteScript.h"
#include "stubs/setup/bootstrapper/PayloadFormat.h"

using namespace PayloadFormat;

namespace {

bool IsPackageGroup(uint32_t group) {
    return group == kGroupPackage || group == kGroupPackageArchive || group == kGroupFiles ||
           group == kGroupFilesArchive;
}

bool IsInstanceGroup(uint32_t group) {
    return group == kGroupInstanceTransforms || group == kGroupInstanceTemplates;
}

RcString WithBackslash(const RcString& folder) {
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == L'\\') return folder;
    return folder + L'\\';
}

// Size is the only evidence used; contents are not compared. The high part must be zero because
// entry sizes have 32 bits: a file of 4 GiB plus 10 bytes would otherwise pass for one of 10.
bool ExistsWithSize(const RcString& path, uint32_t size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    return data.nFileSizeHigh == 0 && data.nFileSizeLow == size;
}

}  // namespace

// The named groups are tested before the numeric range, so each keeps its own rule. A package
// entry with the keep flag stays in mode 0 but goes in mode 4; in mode 1 it stays with or without
// the flag.
bool PayloadExtractor::ShouldDeleteEntry(int cleanupMode, uint32_t group, uint32_t flags) {
    const bool keep = (flags & kEntryKeep) != 0;
    if (IsPackageGroup(group)) {
        switch (cleanupMode) {
        case 0: case 5: return !keep;
        case 4: return true;
        default: return false;
        }
    }
    if (IsInstanceGroup(group)) {
        switch (cleanupMode) {
        // Unlike for packages, the keep flag is honoured in mode 4 too.
        case 0: case 2: case 4: case 5: return !keep;
        default: return false;
        }
    }
    // Selectable groups ignore the keep flag and survive modes 2 and 5.
    if (group >= kGroupFirstSelectable) return cleanupMode == 0 || cleanupMode == 1 || cleanupMode == 4;
    // Unknown modes keep everything: deleting less is the safe mistake.
    return cleanupMode == 0 || cleanupMode == 1 || cleanupMode == 2 || cleanupMode == 4 || cleanupMode == 5;
}

RcString PayloadExtractor::ApplyPrefixRule(const RcString& folder) const {
    RcString full = folder;
    const bool absolute = full.Left(2) == L"\\\\" || (full.GetLength() > 1 && full[1] == L':');
    if (!absolute && !full.IsEmpty()) {
        // "\\?\" switches off the system's own resolution of relative paths.
        const DWORD size = GetFullPathNameW(full, 0, nullptr, nullptr);
        if (size > 0) {
            std::wstring buffer(size, L'\0');
            const DWORD length = GetFullPathNameW(full, size, &buffer[0], nullptr);
            // size counts the terminating null and length does not, so a length below size shows
            // that the whole path fitted.
            if (length > 0 && length < size) {
                buffer.resize(length);
                full = RcString(std::move(buffer));
            }
        }
    }
    if (full.IsEmpty()) return full;
    // A path that starts with two backslashes only gains the closing one. "C:\Out" becomes
    // "\\?\C:\Out\".
    if (full.Left(2) == L"\\\\") return WithBackslash(full);
    return WithBackslash(RcString(L"\\\\?\\") + full);
}

void PayloadExtractor::SetExtractionFolder(const RcString& folder) {
    RcString wanted = folder;
    // An unchanged folder must return here, or the loop below would mark its entries as not
    // extracted and list their files for deletion.
    if (ApplyPrefixRule(wanted) == extractionFolder_) return;

    const int profileLength = FileUtil::MatchUserProfile(wanted);
    if (profileLength >= 0 && GetSeams().isLocalSystemAccount()) {
        // The system account's profile is not the folder the user meant.
        RcString rest = wanted.Mid(profileLength);
        rest.TrimLeft(L"\\");
        // With profile "C:\Users\U" and volume "C:\", the folder "C:\Users\U\App" becomes
        // "C:\App". Leading backslashes were trimmed from the rest so that the join does not
        // double them.
        wanted = WithBackslash(GetSeams().windowsVolume()) + rest;
    }

    // Entries in the old folder are listed for deletion and copied again to
    // the new one on the next request; entries elsewhere stay as they are.
    for (PayloadEntry& entry : entries_) {
        // Compares with the old folder, so the loop must finish before extractionFolder_ changes.
        // Prerequisites that have a folder of their own are passed over.
        if (GetTargetFolder(entry.kind) != extractionFolder_) continue;
        if (entry.extracted) AddToDeleteList(extractionFolder_ + entry.name);
        entry.extracted = false;
    }
    extractionFolder_ = ApplyPrefixRule(wanted);
    LogIfOn((RcString(L"Extraction path set to: ") + extractionFolder_).GetString());
}

void PayloadExtractor::SetPrerequisiteFolder(const RcString& folder) {
    // An empty folder stays empty here, which sends prerequisites back to the extraction folder.
    const RcString wanted = ApplyPrefixRule(folder);
    if (wanted == prerequisiteFolder_) return;
    for (PayloadEntry& entry : entries_) {
        if (!IsPrerequisiteKind(entry.kind)) continue;
        // GetTargetFolder still answers with the old location, because prerequisiteFolder_ is
        // assigned after the loop.
        if (entry.extracted) AddToDeleteList(GetTargetFolder(entry.kind) + entry.name);
        entry.extracted = false;
    }
    prerequisiteFolder_ = wanted;
    LogIfOn((RcString(L"Extraction path set to: ") + prerequisiteFolder_).GetString());
}

void PayloadExtractor::DeleteEntryFiles() {
    for (PayloadEntry& entry : entries_) {
        if (!ShouldDeleteEntry(cleanupMode_, entry.group, entry.flags)) continue;
        const RcString folder = GetTargetFolder(entry.kind);
        const RcString path = folder + entry.name;
        // Files this run did not extract are touched only under forced clean-up, and then only if
        // the size matches; a file of the same name and another size stays.
        if (!entry.extracted && !(forceCleanup_ && ExistsWithSize(path, entry.size))) continue;
        if (DeleteFileW(path)) {
            entry.extracted = false;
        } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
            DeferredDeleteScript script;  // runs once the holder lets go
            script.SetPath(path);
        }
        // The target folder is passed as the limit, so that tidying up after a name with
        // subfolders stops there.
        FileUtil::RemoveFoldersUpTo(FileUtil::GetFolderPart(path), folder);
    }
}

void PayloadExtractor::DeleteExtractedFiles() {
    // Without a footer there are no flags to decide by. Once cleaned_ is set, the destructor's
    // call has nothing to do; until then each call tries the leftovers again.
    if (!opened_ || cleaned_) return;

    const bool externalWithoutArchives = IsExternalMode() && !(footer_.flags & kFlagDecodeExternal);
    if (cleanupMode_ != 3 && !externalWithoutArchives) DeleteEntryFiles();

    // Only the modes that delete the package remove its folder: mode 3 is the
    // extraction-only modes' "keep everything", and unknown modes keep too.
    const bool removesPackage = cleanupMode_ == 0 || cleanupMode_ == 4 || cleanupMode_ == 5;
    if (removesPackage && (footer_.flags & (kFlagPackageInArchive | kFlagDecodeExternal))) DeletePackageFolder();

    std::vector<RcString> remaining;
    for (const RcString& path : deleteList_) {
        // A file that is already gone counts as done; only one that still exists is kept for
        // another try.
        if (!FileUtil::RemoveFile(path) && FileUtil::PathExists(path)) remaining.push_back(path);
    }
    deleteList_ = std::move(remaining);

    std::vector<RcString> folders;
    // Folders are removed newest first, since a parent is created before its child: "a\b" has to
    // go before "a". Inserting at the front keeps the leftovers in creation order for the next
    // call.
    for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it) {
        if (!FileUtil::RemoveFolder(*it) && FileUtil::FolderExists(*it)) folders.insert(folders.begin(), *it);
    }
    createdFolders_ = std::move(folders);

    // Depends on the two lists alone, so an entry file handed to the deferred script does not hold
    // it back.
    cleaned_ = deleteList_.empty() && createdFolders_.empty();
}

// The package's folder below the extraction folder, or empty when the
// package has none (then nothing but its own files belong to it).
RcString PayloadExtractor::PackageSubfolder() const {
    RcString relative;
    if (IsExternalMode() && (footer_.flags & kFlagDecodeExternal)) {
        const int index = FindNameValue(kKindPackageArchive);
        const RcString sub = GetArchiveSubfolder();
        // The result is handed to DeleteFolderContents, so a subfolder name that fails the check
        // yields no folder at all.
        if (index < 0 || !IsSafeRelativeName(sub.GetString(), static_cast<size_t>(sub.GetLength()))) {
            return RcString();
        }
        // With subfolder "ABCDEF1" and the name "pkg\data.bin" this gives "ABCDEF1\pkg".
        relative = sub + L'\\' + FileUtil::GetFolderPart(nameValues_[static_cast<size_t>(index)].name);
    } else {
        const bool inArchive = (footer_.flags & kFlagPackageInArchive) != 0;
        const int index = inArchive ? FindEntry(kKindPackageArchive, kGroupPackageArchive)
                                    : FindEntry(kKindPackage, kGroupPackage);
        if (index < 0) return RcString();
        relative = FileUtil::GetFolderPart(entries_[static_cast<size_t>(index)].name);
    }
    relative.TrimRight(L"\\");
    // An empty relative path would mean the extraction folder itself, by default the user's
    // temporary folder, and its whole contents would be deleted.
    if (relative.IsEmpty()) return RcString();
    return extractionFolder_ + relative;
}

int PayloadExtractor::DeletePackageFolder() {
    const RcString folder = PackageSubfolder();
    if (folder.IsEmpty()) return 0;
    // Contents go first because Windows removes only empty folders. Neither result is checked, so
    // a folder still in use does not fail the clean-up.
    FileUtil::DeleteFolderContents(folder);
    FileUtil::RemoveFolder(folder);
    return 0;
}
