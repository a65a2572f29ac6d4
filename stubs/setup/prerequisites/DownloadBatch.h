#pragma once
// The list of pending downloads of a setup step with its target folder. It
// fetches one item at a time and, when destroyed, deletes the files recorded
// in DownloadedFiles and the folders it made for them (folders that are not
// empty stay; Folder itself is never removed).
#include "platform/core/RcString.h"
#include <cstdint>
#include <vector>

class IBootstrapperProgress;

struct DownloadItem {
    RcString Url;
    uint32_t ItemOption = 0;  // handed to the downloader when not 0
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
    void AddItem(const RcString& url, uint32_t itemOption, const RcString& targetName, int32_t value,
                 const RcString& folderSetting);

    // Downloads item index to Folder + TargetName, or to MakeDownloadTargetPath
    // (Folder, Url, FolderSetting) when TargetName is empty. LastError gets the
    // downloader's result. 0 on success (Status becomes 0); 5 on failure or
    // when index is not below the number of items (nothing is started then).
    int32_t Fetch(size_t index);

    // Where item would be stored.
    RcString GetTargetPath(const DownloadItem& item) const;

    RcString Folder;
    std::vector<DownloadItem> Items;
    bool Active = true;
    RcString DownloaderText;
    IBootstrapperProgress* Progress = nullptr;
    int32_t LastError = 0;
    std::vector<RcString> DownloadedFiles;  // full paths, filled by the batch's users

protected:
    // One download of url to targetPath: 0 or a system or downloader error
    // code. No downloader is built into the setup yet: the base answers
    // ERROR_NOT_SUPPORTED without touching the network.
    virtual int32_t Download(const DownloadItem& item, const RcString& targetPath);
};
