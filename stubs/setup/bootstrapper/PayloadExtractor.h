#pragma once
// The setup's reader of its own payload: holds the executable open, keeps the
// footer and both tables, answers look-ups, places entries in the extraction
// or prerequisite folder, records what it extracts and creates, and removes
// it again by the clean-up mode. Operations return ExtractResult codes and
// leave a text for the user in GetLastErrorText; they do not throw except for
// lack of memory. One thread at a time.
#include "platform/core/Holders.h"
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/ByteInversionFilter.h"
#include "stubs/setup/bootstrapper/DecoderWorker.h"
#include "stubs/setup/bootstrapper/ExtractionCallbacks.h"
#include "stubs/setup/bootstrapper/PayloadFooter.h"
#include "stubs/setup/bootstrapper/PayloadTables.h"

#include <cstdint>
#include <string>
#include <vector>

class IArchiveExtraction;

class PayloadExtractor : public IExtractionSink {
public:
    // The system questions that decide where files go, swapped by tests.
    struct Seams {
        bool (*isLocalSystemAccount)();
        RcString (*windowsVolume)();  // "C:\" of the Windows folder
    };
    static Seams& GetSeams();
    static Seams RealSeams();

    // Extraction folder: the user's temporary folder.
    PayloadExtractor();
    // Deletes the reserved files, cleans up, closes the file.
    ~PayloadExtractor();
    PayloadExtractor(const PayloadExtractor&) = delete;
    PayloadExtractor& operator=(const PayloadExtractor&) = delete;

    // ---- open and tables ----
    // packagePath := path, or the running module when path is empty (4 when
    // its name cannot be read). packageFolder := its folder with a backslash.
    int GetPackagePath(const RcString& path);
    // Opens packagePath and reads footer, file table and name/value table.
    // 0; 2 (cannot open or read; no footer; truncated table; empty name),
    // 3, 5 (bad footer; a name that would leave its folder).
    int Open();
    // Finds and reads the footer of an open file (see LocatePayloadFooter).
    int ReadFooter(HANDLE file);

    const PayloadFooter& GetFooter() const { return footer_; }
    uint32_t GetFlags() const { return footer_.flags; }
    bool IsOpened() const { return opened_; }
    bool IsExternalMode() const;
    // The footer's 32 id characters.
    RcString GetFileId() const;
    // The override when set, else the id's first seven characters.
    RcString GetArchiveSubfolder() const;
    void SetArchiveSubfolderOverride(const RcString& folder) { archiveSubfolderOverride_ = folder; }

    int GetEntryCount() const { return static_cast<int>(entries_.size()); }
    const PayloadEntry& GetEntry(int index) const { return entries_.at(static_cast<size_t>(index)); }
    int GetNameValueCount() const { return static_cast<int>(nameValues_.size()); }
    const PayloadNameValue& GetNameValue(int index) const { return nameValues_.at(static_cast<size_t>(index)); }

    // Index of the first entry with both values, or -1.
    int FindEntry(uint32_t kind, uint32_t group) const;
    // Index of the first entry of kind whose name equals name (case-sensitive), or -1.
    int FindEntryByName(const RcString& name, uint32_t kind) const;
    // Index of the first external file of kind, or -1.
    int FindNameValue(uint32_t kind) const;
    // packageFolder followed by name: where an external file lies.
    RcString GetBesidePath(const RcString& name) const;
    // prerequisiteFolder for kinds 4, 5, 9, 10 while it is set, else extractionFolder.
    RcString GetTargetFolder(uint32_t kind) const;
    // A prerequisite's file. External mode: an absolute name unchanged, else
    // GetBesidePath; -1. Payload: the entry (kind 4, then 9) of that name in
    // its target folder and the entry's group; -1 when there is none.
    int ResolveFilePath(const RcString& name, RcString& path) const;
    // Where the settings file lies: with flag 0x200 the kind-3 entry of group 0
    // (packagePath, file position base + offset, size); else the external
    // kind-3 file (offset 0, its size on disk). Empty path and 0 without either.
    void GetSettingsFileLocation(RcString& path, int64_t& position, uint32_t& size) const;
    // The settings file's text: the bytes after its two-byte mark, as
    // UTF-16LE. 0 (also when the payload names no settings file: empty text);
    // 2 when it is missing or cannot be read; 5 when its size is below 2 or odd.
    int ReadSettingsText(std::wstring& text) const;

    // ---- folders and clean-up ----
    // Changes the target folder: entries extracted to the old one are listed
    // for deletion and extracted again on the next request. Drive and relative
    // folders get "\\?\"; a folder under the user's profile moves to the
    // Windows volume when running as the local system account.
    void SetExtractionFolder(const RcString& folder);
    void SetPrerequisiteFolder(const RcString& folder);
    const RcString& GetExtractionFolder() const { return extractionFolder_; }
    const RcString& GetPrerequisiteFolder() const { return prerequisiteFolder_; }
    const RcString& GetPackageFilePath() const { return packagePath_; }
    const RcString& GetPackageFolder() const { return packageFolder_; }

    // Removes what extraction left by the clean-up mode (files in use go to a
    // deferred-deletion script); done once everything listed is gone.
    void DeleteExtractedFiles();
    // Removes the folder the package archive was decoded into; never the
    // extraction folder itself. 0.
    int DeletePackageFolder();
    bool IsCleaned() const { return cleaned_; }
    // Whether clean-up deletes an extracted entry of group with flags in mode.
    static bool ShouldDeleteEntry(int cleanupMode, uint32_t group, uint32_t flags);

    int GetCleanupMode() const { return cleanupMode_; }
    void SetCleanupMode(int mode) { cleanupMode_ = mode; }
    void SetForceCleanup(bool force) { forceCleanup_ = force; }
    void SetUnpackJars(bool unpack) { unpackJars_ = unpack; }
    bool GetUnpackJars() const { return unpackJars_; }
    void SetMsiCommandLine(const RcString& commandLine) { msiCommandLine_ = commandLine; }
    void SetFileExtractFirst(const RcString& files) { fileExtractFirst_ = files; }
    void SetPassword(const RcString& password) { password_ = password; }
    const RcString& GetPassword() const { return password_; }
    const RcString& GetLastErrorText() const { return lastErrorText_; }

    // Files deleted and folders removed (last first) at clean-up.
    void AddToDeleteList(const RcString& path);
    const std::vector<RcString>& GetDeleteList() const { return deleteList_; }
    std::vector<RcString>& CreatedFolders() { return createdFolders_; }

    // ---- extraction ----
    // The decoder of archive batches; borrowed, may be null.
    void SetArchiveExtraction(IArchiveExtraction* archives) { archives_ = archives; }
    // The filter that restores inverted heads, for the decoder library.
    IByteFilter* GetByteFilter() { return &filter_; }

    // Copies one entry to GetTargetFolder(kind) + name in 64 KiB chunks.
    // 0 (also when already extracted), 2, 3, 10, 14, 15. A failed or
    // cancelled copy removes its partial target and stays not extracted.
    int ExtractEntry(int index, const ExtractionCallbacks* callbacks);
    // Every entry not yet extracted whose group is listed, in one batch.
    int ExtractGroups(const std::vector<uint32_t>& groups, const ExtractionCallbacks* callbacks);
    // One batch of plain entries and archives (see IArchiveExtraction): 11
    // for archives without a decoder.
    int ExtractArchives(const std::vector<int>& plainEntries, const std::vector<int>& archives,
                        const ExtractionCallbacks* callbacks, bool fromPayload);
    // The decoded size of archives, or -1.
    int64_t GetArchivesContentSize(const std::vector<int>& archives, bool fromPayload);
    // The decoder library (kind 8, group 2) in the extraction folder: copied
    // unless this run already did, listed for deletion, then held in lock
    // (read, shared with readers only) and compared with the entry. 0; 11
    // when there is none, the copy failed or the file is not the entry's copy.
    int ExtractDecoder(RcString& path, ScopedHandle& lock);

    // What an installation needs; packagePath gets the MSI to install.
    // mode 0: the package now, the application files' space reserved;
    // 1: the application files only; 2: both. 5 when the package is missing.
    int ExtractPackageFiles(RcString& packagePath, const ExtractionCallbacks* callbacks, int mode);
    // The extraction-only mode: groups 1, 3, 7, 8 and 100 and above.
    int ExtractAll(const ExtractionCallbacks* callbacks);
    // External mode with flag 0x40: decodes the external archives.
    int ExtractExternalArchives(RcString& packagePath, const ExtractionCallbacks* callbacks, bool extractFiles,
                                bool extractPackage);
    // The AppX package (kind 19); listed for deletion. The copy's result; 5 without one.
    int ExtractAppxPackage(RcString& path, const ExtractionCallbacks* callbacks);
    // A file of kind 11 that the settings name. 5 when there is none or the
    // name would leave its folder.
    int ExtractNamedFile(RcString& path, const RcString& name);
    // "instname-template.msi" (kind 16), listed for deletion; 0 and path
    // untouched when the payload has none.
    int ExtractInstanceTemplate(RcString& path);
    // The template transform (kind 18) and the transforms of count instances
    // (kinds 20 + n), groups 10 then 9. folder: where they are (no prefix).
    // 5 when one is missing.
    int ExtractInstanceTransforms(int count, RcString& folder);
    // Takes bytes of the extraction folder's volume now with placeholder
    // files of at most 2147483647 bytes each. 0 or 10.
    int ReserveSpace(uint64_t bytes, const ExtractionCallbacks* callbacks);
    void DeleteReservedFiles();
    uint64_t GetReservedBytes() const { return reservedBytes_; }
    const std::vector<RcString>& GetReservedFiles() const { return reservedFiles_; }

    // IExtractionSink.
    void MarkExtracted(int entryIndex, bool fromPayload) override;

private:
    int ReadTables();
    int ReadTableBytes(int64_t position, std::vector<uint8_t>& bytes, size_t wanted);
    bool ReadAt(int64_t position, void* buffer, uint32_t count);
    int ReadFailed(const RcString& path, DWORD error);
    int WriteFailed(const RcString& path, DWORD error);
    int MissingEntry();
    bool MatchesEntry(const PayloadEntry& entry, HANDLE file);
    int CopyEntryData(const PayloadEntry& entry, HANDLE target, const RcString& targetPath,
                      const ExtractionCallbacks* callbacks);
    RcString ApplyPrefixRule(const RcString& folder) const;
    RcString PackageSubfolder() const;
    void DeleteEntryFiles();

    PayloadFooter footer_;
    RcString packagePath_;
    RcString packageFolder_;
    RcString extractionFolder_;
    RcString prerequisiteFolder_;
    RcString msiCommandLine_;
    std::vector<PayloadEntry> entries_;
    ScopedHandle file_;
    int64_t fileSize_ = 0;
    int cleanupMode_ = 0;
    bool unpackJars_ = false;
    std::vector<PayloadNameValue> nameValues_;
    std::vector<RcString> deleteList_;
    std::vector<RcString> createdFolders_;
    bool opened_ = false;
    RcString archiveSubfolderOverride_;
    ByteInversionFilter filter_;
    RcString lastErrorText_;
    bool cleaned_ = false;
    RcString fileExtractFirst_;
    std::vector<RcString> reservedFiles_;
    uint64_t reservedBytes_ = 0;
    bool forceCleanup_ = false;
    RcString password_;
    IArchiveExtraction* archives_ = nullptr;
};
