#pragma once
// The icons of the package's Icon table, read once per name.
#include "stubs/setup/eventsystem/BinaryStreamSink.h"
#include <windows.h>
#include <msi.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Keeps the icon files' bytes by name and makes a new icon from them on each
// request. Belongs to the user-interface thread.
class IconCache : public BinaryStreamSink {
public:
    // The process-wide cache, made on first use without a database; the run
    // gives it one with SetDatabase.
    static IconCache& Instance();

    // database: a database or a session handle (its active database is
    // read); 0 reads nothing. Not owned: it must stay open while icons are
    // asked for.
    explicit IconCache(MSIHANDLE database = 0);
    ~IconCache() override = default;
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // Reads from database from now on and forgets the icons of the last one
    // (0 at the end of a run).
    void SetDatabase(MSIHANDLE database);
    MSIHANDLE GetDatabase() const { return database_; }

    // The icon of the Icon row called name at pixels x pixels, made from the
    // bytes kept for it; the first request of a name reads its row. A new icon
    // every call: the caller destroys it. Null for an empty name, a name
    // without a row (asked of the table again next time), a damaged icon file
    // or a size the file cannot give. A stream that cannot be read completely
    // is not kept.
    HICON GetIcon(const std::wstring& name, int pixels);

    // BinaryStreamSink: streams land in the cache's entry for the row's name;
    // no files are ever written.
    std::wstring GetFolder() override;
    std::vector<uint8_t>* GetBuffer(const std::wstring& name) override;
    void FileWritten(const std::wstring& name, const std::wstring& path) override;

private:
    std::map<std::wstring, std::vector<uint8_t>> icons_;
    MSIHANDLE database_;
};
