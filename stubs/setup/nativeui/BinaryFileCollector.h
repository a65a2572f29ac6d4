#pragma once
// The stream visitor of the Binary file cache: every stream whose name may
// become a file name goes to a file in the cache's folder; the others are
// read into a scratch buffer and dropped, so they never reach the disk.
#include "stubs/setup/eventsystem/BinaryStreamSink.h"
#include <string>
#include <vector>

class BinaryFileCache;

class BinaryFileCollector : public BinaryStreamSink {
public:
    // cache is not owned and outlives the collector.
    explicit BinaryFileCollector(BinaryFileCache& cache) : cache_(cache) {}

    // The cache's extraction folder (empty when there is none).
    std::wstring GetFolder() override;
    // Null (the stream goes to a file) for a name the cache accepts as a file
    // name; a scratch buffer for any other name.
    std::vector<uint8_t>* GetBuffer(const std::wstring& name) override;
    // OnFile.
    void FileWritten(const std::wstring& name, const std::wstring& path) override { OnFile(name, path); }
    // Enters the path in the cache and its clean-up list before the file is
    // written, and notes the name for the check after the query.
    void OnFile(const std::wstring& name, const std::wstring& path);

    // The names told to OnFile, in order.
    const std::vector<std::wstring>& GetNames() const { return names_; }

private:
    BinaryFileCache& cache_;
    std::vector<std::wstring> names_;
    std::vector<uint8_t> scratch_;
};
