#pragma once
// The list of pending downloads of a setup step with its target folder. It
// fetches one item at a time and, when destroyed, deletes the files recorded
// in DownloadedFiles and the folders it made for them (folders that are not
// empty stay; Folder itself is never removed).
#include "platform/core/RcString.h"
#include <cstdint>
#include <vector>

class IBootstrapperProgress;
class IDownloadCredentials;

struct DownloadItem {
    RcString Url;
    uint64_t ItemOption = 0;  // the expected size, handed to the downloader when not 0
    RcString TargetName;      // relative to Folder; empty: derived from Url and FolderSetting
    int32_t Reserved = 0;
    int32_t Status = 4;  // 4 when added, 0 once fetched
    int32_t Value = 0;   // the caller's own
    RcString FolderSetting;
};

// Results of Fetch.
enum DownloadBatchResult : int32_t {
    kFetchSucceeded = 0,
    kFetchFailed = 5,
};

class DownloadBatch {
public:
    // folder gets a trailing backslash when it lacks one.
    explicit DownloadBatch(const RcString& folder);
    virtual ~DownloadBatch();
    DownloadBatch(const DownloadBatch&) = delete;
    DownloadBatch& operator=(const DownloadBatch&) = delete;

    // Appends an item with Status 4.
    void AddItem(const RcString& url, uint64_t itemOption, const RcString& targetName, int32_t value,
                 const RcString& folderSetting);

    // Downloads item index with a new Downloader (Progress, Credentials,
    // ItemOption as the expected size) to Folder + TargetName, or to
    // MakeDownloadTargetPath (Folder, Url, FolderSetting) when TargetName is
    // empty. LastError gets the downloader's result. 0 on success (Status becomes 0); 5 on failure or
    // when index is not below the number of items (nothing is started then).
    int32_t Fetch(size_t index);

    // Where item would be stored.
    RcString GetTargetPath(const DownloadItem& item) const;

    RcString Folder;
    std::vector<DownloadItem> Items;
    bool Active = true;
    IDownloadCredentials* Credentials = nullptr;  // handed to every Downloader
    IBootstrapperProgress* Progress = nullptr;
    int32_t LastError = 0;
    std::vector<RcString> DownloadedFiles;  // full paths, filled by the batch's users

protected:
    // One download of item to targetPath: 0 or a system or downloader error
    // code.
    virtual int32_t Download(const DownloadItem& item, const RcString& targetPath);
};
