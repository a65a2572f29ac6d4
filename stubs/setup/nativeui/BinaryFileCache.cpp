/*
 * Writes Binary streams into a folder of this process and answers their paths by name.
 * CreateFolder has to succeed first; Extract then fills the cache in bulk, and GetFilePath fetches
 * a single missing name on demand. Both run a query through a collector and afterwards compare
 * each collected file with the stream size in the database, forgetting those that differ. The path
 * map, the lower-cased names and the cleanup list describe the same files, so they change together
 * under one lock.
 */
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "platform/core/PathUtil.h"
#include "platform/core/StringUtil.h"
#include "platform/core/TempFolder.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "stubs/setup/nativeui/BinaryFileCollector.h"
#include "stubs/setup/nativeui/IsInstallerIdentifier.h"
#include "stubs/setup/nativeui/UiState.h"
#include <windows.h>
#include <algorithm>

namespace {

bool IsDeviceName(const std::wstring& name) {
    // Win32 paths map these to devices even with an extension ("NUL.txt").
    const std::wstring base = StringUtil::ToUpper(name.substr(0, name.find(L'.')));
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

std::wstring RecordText(MSIHANDLE record, UINT field) {
    wchar_t empty[1] = {L'\0'};
    DWORD length = 0;
    // Asking with capacity 0 yields ERROR_MORE_DATA and the length without the terminator. A text
    // of 4 characters therefore gets a buffer of 5, and the second call reports 4 again, to which
    // the string is cut.
    if (MsiRecordGetStringW(record, field, empty, &length) != ERROR_MORE_DATA) return std::wstring();
    std::wstring text(length + 1, L'\0');
    DWORD capacity = length + 1;
    if (MsiRecordGetStringW(record, field, &text[0], &capacity) != ERROR_SUCCESS) return std::wstring();
    text.resize(capacity);
    return text;
}

// The stream sizes of the Binary rows (of one Name, or all), read straight
// from the database: the stream sink learns no sizes and the table reader
// keeps a file that was cut short, so the sizes come from here.
std::unordered_map<std::wstring, uint64_t> ReadStreamSizes(MSIHANDLE handle, const std::wstring* name) {
    std::unordered_map<std::wstring, uint64_t> sizes;
    if (!handle) return sizes;
    ScopedMsiHandle active;
    MSIHANDLE database = handle;
    // A handle that is no database is taken as an installer session and asked for its active
    // database. That call returns a new handle, which active closes; a database handle passed in
    // stays the caller's.
    if (MsiGetDatabaseState(handle) == MSIDBSTATE_ERROR) {
        active.Reset(MsiGetActiveDatabase(handle));
        database = active.Get();
    }
    if (!database) return sizes;
    std::wstring sql = L"SELECT `Name`, `Data` FROM `Binary`";
    if (name) sql += L" WHERE `Name` = ?";
    MSIHANDLE raw = 0;
    if (MsiDatabaseOpenViewW(database, sql.c_str(), &raw) != ERROR_SUCCESS) return sizes;
    ScopedMsiHandle view(raw);
    ScopedMsiHandle parameters;
    // The name is bound to the ? marker through a record rather than put into the SQL text, so
    // quotes in it cannot alter the query.
    if (name) {
        parameters.Reset(MsiCreateRecord(1));
        if (!parameters || MsiRecordSetStringW(parameters.Get(), 1, name->c_str()) != ERROR_SUCCESS) return sizes;
    }
    if (MsiViewExecute(view.Get(), parameters.Get()) != ERROR_SUCCESS) return sizes;
    for (;;) {
        raw = 0;
        // The end of the rows and a failed fetch both stop the loop. Sizes read so far are kept,
        // and a name left without one counts as incomplete in DropIncompleteFiles.
        if (MsiViewFetch(view.Get(), &raw) != ERROR_SUCCESS) break;
        ScopedMsiHandle record(raw);
        // The size comes from the record without reading the stream itself.
        sizes[RecordText(record.Get(), 1)] = MsiRecordDataSize(record.Get(), 2);
    }
    MsiViewClose(view.Get());
    return sizes;
}

bool FileSize(const std::wstring& path, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(PathUtil::AddLongPathPrefix(path, 260).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

}  // namespace

BinaryFileCache& BinaryFileCache::Instance() {
    static BinaryFileCache cache;
    return cache;
}

bool BinaryFileCache::IsSafeFileName(const std::wstring& name) {
    return IsInstallerIdentifier(name) && !IsDeviceName(name);
}

bool BinaryFileCache::CreateFolder() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // A registered folder doubles as the mark that creation succeeded; Extract and GetFilePath
    // test the same list.
    if (!cleanup_.EmptyFolders.empty()) return true;
    std::wstring folder = GetSystemTempPath();
    if (folder.empty()) return false;
    if (folder.back() != L'\\') folder += L'\\';
    folder += L"TW_EXTUI_BIN_" + std::to_wstring(GetCurrentProcessId());

    const std::wstring target = PathUtil::AddLongPathPrefix(folder);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    // An ordinary folder already present under this process id is taken over, with whatever it
    // contains.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!CreateDirectoryW(target.c_str(), nullptr)) return false;
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A file, or a link planted under our name, is never written through.
        return false;
    }
    // Registered only once the path has passed the checks, so a refused path is never put up for
    // removal.
    cleanup_.EmptyFolders.push_back(folder);
    return true;
}

std::wstring BinaryFileCache::GetFolder() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return cleanup_.EmptyFolders.empty() ? std::wstring() : cleanup_.EmptyFolders.front();
}

bool BinaryFileCache::AcceptsFileName(const std::wstring& name) {
    if (!IsSafeFileName(name)) return false;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // A name already written is written again (same file); another name that
    // differs only in case would overwrite its file.
    return paths_.count(name) != 0 || fileNames_.count(StringUtil::ToLower(name)) == 0;
}

void BinaryFileCache::OnFile(const std::wstring& name, const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // A known name keeps its first path, and its file is not listed for cleanup twice.
    if (!paths_.emplace(name, path).second) return;
    fileNames_.insert(StringUtil::ToLower(name));
    cleanup_.Files.push_back(path);
}

// Takes no lock itself: it is reached through DropIncompleteFiles, whose callers hold it. The map
// entry goes last because the steps before it still read the path from it.
void BinaryFileCache::Forget(const std::wstring& name) {
    auto found = paths_.find(name);
    if (found == paths_.end()) return;
    DeleteFileW(PathUtil::AddLongPathPrefix(found->second, 260).c_str());
    std::vector<std::wstring>& files = cleanup_.Files;
    files.erase(std::remove(files.begin(), files.end(), found->second), files.end());
    fileNames_.erase(StringUtil::ToLower(name));
    paths_.erase(found);
}

void BinaryFileCache::DropIncompleteFiles(MsiDbSupport* dbSupport, const std::vector<std::wstring>& names,
                                          bool oneName) {
    if (names.empty()) return;
    // With oneName the size query is narrowed to the first name; otherwise the sizes of the whole
    // table are read once for all names.
    const auto sizes = ReadStreamSizes(dbSupport->GetSessionHandle(), oneName ? &names.front() : nullptr);
    for (const std::wstring& name : names) {
        auto path = paths_.find(name);
        auto expected = sizes.find(name);
        uint64_t actual = 0;
        // A file stays only if its path, its expected size and its actual size are all known and
        // the sizes agree. When the size query fails, every name in the list is therefore
        // forgotten, and GetFilePath can fetch it again later.
        if (path != paths_.end() && expected != sizes.end() && FileSize(path->second, actual) &&
            actual == expected->second)
            continue;
        Forget(name);
    }
}

bool BinaryFileCache::Extract(MsiDbSupport* dbSupport, uint32_t sizeLimit) {
    // The lock is held across the query. AcceptsFileName and OnFile lock again when called on this
    // thread, which is why the mutex is recursive.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!dbSupport || cleanup_.EmptyFolders.empty()) return false;
    BinaryFileCollector collector(*this);
    // True means that the query was run, not that every stream was written; the result of the
    // query is not looked at.
    dbSupport->QueryBinary(sizeLimit, nullptr, &collector);
    DropIncompleteFiles(dbSupport, collector.GetNames(), false);
    return true;
}

std::wstring BinaryFileCache::GetFilePath(MsiDbSupport* dbSupport, const std::wstring& name) {
    if (!IsSafeFileName(name)) return std::wstring();
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto found = paths_.find(name);
    if (found != paths_.end()) return found->second;
    if (!dbSupport || cleanup_.EmptyFolders.empty()) return std::wstring();

    BinaryFileCollector collector(*this);
    // The cast gives 4294967295, the largest limit, so a stream too big for the start-up
    // extraction can still be fetched by name.
    dbSupport->QueryBinary(static_cast<uint32_t>(-1), L"`Name` = ?", &collector, QueryParameters{name});
    DropIncompleteFiles(dbSupport, collector.GetNames(), collector.GetNames().size() == 1);
    // Looked up afresh, since the query may have added the entry and the size check may have
    // removed it again.
    found = paths_.find(name);
    return found == paths_.end() ? std::wstring() : found->second;
}

bool CreateBinaryFolder() { return BinaryFileCache::Instance().CreateFolder(); }

std::wstring GetBinaryFilePath(const std::wstring& name) {
    return BinaryFileCache::Instance().GetFilePath(GetUiState().binaryDbSupport, name);
}

bool ExtractBinaryFilesAtStart() {
    BinaryFileCache& cache = BinaryFileCache::Instance();
    if (!cache.CreateFolder()) return false;
    // The result is ignored on purpose of the return value, which speaks for the folder alone:
    // without a database support nothing is extracted, yet the answer is true.
    cache.Extract(GetUiState().binaryDbSupport, BinaryFileCache::kStartupSizeLimit);
    return true;
}
