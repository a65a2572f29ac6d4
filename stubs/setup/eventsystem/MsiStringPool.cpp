/*
 * Numbers texts as they are added and writes them out as the two pool streams. Add the texts first
 * and call AppendReference afterwards: the width of a reference depends on how many texts there
 * are, and Serialize records only the final width.
 */
#include "stubs/setup/eventsystem/MsiStringPool.h"

namespace {

// The pool header's flag for three-byte references.
constexpr uint32_t kLongReferences = 0x80000000u;

void AppendLittleEndian(std::vector<uint8_t>& out, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The first call measures, the second converts. A failed conversion gives empty bytes.
std::string ToCodePage(const std::wstring& text, UINT codePage) {
    const UINT cp = codePage == 0 ? CP_ACP : codePage;
    const int size = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string bytes(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

}  // namespace

MsiStringPool::MsiStringPool(UINT codePage) : codePage_(codePage) {}

uint32_t MsiStringPool::Add(const std::wstring& text) {
    if (text.empty())
        return 0;
    auto found = ids_.find(text);
    if (found == ids_.end()) {
        entries_.push_back(Entry{ToCodePage(text, codePage_), 0});
        // The size is taken after the push, so the first text gets number 1 and 0 stays free for
        // null.
        found = ids_.emplace(text, static_cast<uint32_t>(entries_.size())).first;
    }
    Entry& entry = entries_[found->second - 1];
    // The count is stored in two bytes, so it stops at 65535 instead of wrapping to 0.
    if (entry.references < 0xFFFF)
        ++entry.references;
    return found->second;
}

// 65535 texts still fit two bytes; one more makes every reference three bytes wide.
size_t MsiStringPool::ReferenceSize() const { return entries_.size() > 0xFFFF ? 3 : 2; }

void MsiStringPool::AppendReference(std::vector<uint8_t>& out, uint32_t id) const {
    AppendLittleEndian(out, id, ReferenceSize());
}

bool MsiStringPool::Serialize(std::vector<uint8_t>& pool, std::vector<uint8_t>& data) const {
    std::vector<uint8_t> poolOut;
    std::vector<uint8_t> dataOut;
    // Code page 1252 with long references is stored as 0x800004E4.
    AppendLittleEndian(poolOut, codePage_ | (ReferenceSize() > 2 ? kLongReferences : 0), 4);
    for (const Entry& entry : entries_) {
        if (entry.bytes.size() > 0xFFFF)
            return false;
        AppendLittleEndian(poolOut, static_cast<uint32_t>(entry.bytes.size()), 2);
        AppendLittleEndian(poolOut, entry.references, 2);
        dataOut.insert(dataOut.end(), entry.bytes.begin(), entry.bytes.end());
    }
    // Swapping only at the end leaves the caller's vectors untouched on failure.
    pool.swap(poolOut);
    data.swap(dataOut);
    return true;
}
