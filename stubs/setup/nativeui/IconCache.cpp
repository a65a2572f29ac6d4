/*
 * Serves icons from bytes kept in memory. On a miss GetIcon passes the cache itself to the table
 * reader as the sink, the reader's GetBuffer call creates the entry, and GetIcon then looks the
 * name up again.
 */
#include "stubs/setup/nativeui/IconCache.h"
#include "platform/core/IconFromIconFile.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"

IconCache& IconCache::Instance() {
    static IconCache cache;
    return cache;
}

IconCache::IconCache(MSIHANDLE database) : database_(database) {}

void IconCache::SetDatabase(MSIHANDLE database) {
    database_ = database;
    icons_.clear();
}

HICON IconCache::GetIcon(const std::wstring& name, int pixels) {
    // An empty name would make the reader fetch every row of the table.
    if (name.empty() || !database_)
        return nullptr;
    auto found = icons_.find(name);
    if (found == icons_.end()) {
        MsiTableReader reader(database_);
        reader.FindByName(name, L"Icon", this);
        found = icons_.find(name);
        if (found == icons_.end())
            return nullptr;
        // The entry may hold only part of the stream; dropping it makes the next request read the
        // row again.
        if (reader.GetStreamErrorCount() > 0) {
            icons_.erase(found);
            return nullptr;
        }
    }
    return IconFromIconFile(found->second, pixels);
}

std::wstring IconCache::GetFolder() {
    return std::wstring();
}

std::vector<uint8_t>* IconCache::GetBuffer(const std::wstring& name) {
    // Creates the entry if needed; map elements do not move, so the pointer survives later
    // insertions.
    return &icons_[name];
}

void IconCache::FileWritten(const std::wstring&, const std::wstring&) {}
