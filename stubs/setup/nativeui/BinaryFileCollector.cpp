/*
 * Routes each stream by the cache's verdict on its name and keeps a list of the files.
 */
#include "stubs/setup/nativeui/BinaryFileCollector.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"

std::wstring BinaryFileCollector::GetFolder() { return cache_.GetFolder(); }

std::vector<uint8_t>* BinaryFileCollector::GetBuffer(const std::wstring& name) {
    if (cache_.AcceptsFileName(name)) return nullptr;
    // Swapping frees the last stream's memory, which clear() would keep.
    std::vector<uint8_t>().swap(scratch_);
    return &scratch_;
}

void BinaryFileCollector::OnFile(const std::wstring& name, const std::wstring& path) {
    cache_.OnFile(name, path);
    names_.push_back(name);
}
