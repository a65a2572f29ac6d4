#pragma once
// The package's Binary streams as files, for the controls that load images
// and other data by file name. One cache a process: its folder is
// %TEMP%\TW_EXTUI_BIN_<pid>; each stream is written once, under its Binary
// Name, and answered from the cache afterwards. The files and then the folder
// are removed when the process ends.
//
// A Name becomes a file name only when it is an installer identifier, not a
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case and before any
// "."), and not the same file name as another Name in another case. A file
// is answered only when it holds the whole stream: a short or missing file
// is deleted and dropped.
#include "platform/core/CleanupList.h"
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class MsiDbSupport;

class BinaryFileCache {
public:
    // Streams up to this size are extracted when the native UI starts.
    static const uint32_t kStartupSizeLimit = 512000;

    // The process's cache.
    static BinaryFileCache& Instance();

    BinaryFileCache() = default;
    // Deletes the files it wrote, then the folder when it is empty.
    ~BinaryFileCache() = default;
    BinaryFileCache(const BinaryFileCache&) = delete;
    BinaryFileCache& operator=(const BinaryFileCache&) = delete;

    // Creates the folder when it does not exist and registers it for removal;
    // true when it exists. An existing path that is not a plain folder (a
    // file, a link) gives false. Once created, later calls answer true.
    bool CreateFolder();
    // Extracts every stream of at most sizeLimit bytes; false without a
    // folder or a database support.
    bool Extract(MsiDbSupport* dbSupport, uint32_t sizeLimit);
    // The path of the Name's file: from the cache, else after one query of
    // its Binary row. Empty for a name that may not become a file name,
    // without a folder or a database support, or when the row is missing or
    // its file incomplete (such names are asked for again next time).
    std::wstring GetFilePath(MsiDbSupport* dbSupport, const std::wstring& name);

    // The extraction folder; empty before CreateFolder succeeded.
    std::wstring GetFolder();
    // True when the name may become a file in the folder.
    bool AcceptsFileName(const std::wstring& name);
    // Enters a file about to be written; see BinaryFileCollector.
    void OnFile(const std::wstring& name, const std::wstring& path);

    // The naming rule without the cache: an installer identifier that is no
    // device name.
    static bool IsSafeFileName(const std::wstring& name);

private:
    // Deletes and forgets the files of names that do not hold their whole
    // stream.
    void DropIncompleteFiles(MsiDbSupport* dbSupport, const std::vector<std::wstring>& names, bool oneName);
    void Forget(const std::wstring& name);

    std::recursive_mutex lock_;
    // EmptyFolders: the extraction folder; Files: every file written.
    CleanupList cleanup_;
    std::unordered_map<std::wstring, std::wstring> paths_;
    // Lower-cased file names in use, so that "Logo" and "logo" do not share
    // one file.
    std::unordered_set<std::wstring> fileNames_;
};

// BinaryFileCache::Instance().CreateFolder().
bool CreateBinaryFolder();
// BinaryFileCache::Instance().GetFilePath through the run's Binary database
// support (UiState).
std::wstring GetBinaryFilePath(const std::wstring& name);
// The start-up step of the native UI: creates the folder and, when it exists,
// extracts every stream of at most kStartupSizeLimit bytes through the run's
// Binary database support (UiState). True when the folder exists.
bool ExtractBinaryFilesAtStart();
