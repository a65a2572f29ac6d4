/*
 * Queues downloads, fetches them by index and cleans up recorded files at the end. Fetch works out
 * the target path, passes it to the virtual Download and turns its result into one of two codes,
 * keeping the detail in LastError. It does not fill DownloadedFiles, so a file that nobody records
 * there survives the batch.
 */
#include "stubs/setup/prerequisites/DownloadBatch.h"

#include "platform/core/FileUtil.h"
#include "stubs/setup/prerequisites/DownloadTargets.h"
#include "stubs/setup/prerequisites/Downloader.h"

DownloadBatch::DownloadBatch(const RcString& folder) : Folder(folder) {
    // GetTargetPath appends TargetName directly, so the separator must already be there.
    if (Folder.IsEmpty() || Folder[Folder.GetLength() - 1] != L'\\') Folder += L'\\';
}

DownloadBatch::~DownloadBatch() {
    for (const RcString& file : DownloadedFiles) {
        // The file goes first, because a folder that still holds it would not be removed.
        FileUtil::RemoveFile(file);
        FileUtil::RemoveFoldersUpTo(FileUtil::GetFolderPart(file), Folder);
    }
}

void DownloadBatch::AddItem(const RcString& url, uint64_t itemOption, const RcString& targetName, int32_t value,
                            const RcString& folderSetting) {
    DownloadItem item;
    item.Url = url;
    item.ItemOption = itemOption;
    item.TargetName = targetName;
    item.Value = value;
    item.FolderSetting = folderSetting;
    Items.push_back(item);
}

RcString DownloadBatch::GetTargetPath(const DownloadItem& item) const {
    if (!item.TargetName.IsEmpty()) return Folder + item.TargetName;
    return MakeDownloadTargetPath(Folder, item.Url, item.FolderSetting);
}

int32_t DownloadBatch::Fetch(size_t index) {
    if (index >= Items.size()) return kFetchFailed;
    DownloadItem& item = Items[index];
    LastError = Download(item, GetTargetPath(item));
    // A failed item keeps its earlier Status, and the same index can be fetched again.
    if (LastError != 0) return kFetchFailed;
    item.Status = 0;
    return kFetchSucceeded;
}

int32_t DownloadBatch::Download(const DownloadItem& item, const RcString& targetPath) {
    Downloader downloader(Progress, Credentials);
    if (item.ItemOption != 0) downloader.SetExpectedSize(item.ItemOption);
    return downloader.DownloadUrl(item.Url, targetPath);
}
