/*
 * Shortens names by packing pairs of common characters into one wide character, working from left
 * to right in a single pass.
 */
#include "stubs/setup/eventsystem/MsiStreamName.h"

namespace {

constexpr wchar_t kTableMarker = 0x4840;
constexpr size_t kMaxStorageName = 31;

// The 64 characters the installer packs, in their order; -1 for the others.
int PackedIndex(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'Z')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'z')
        return c - L'a' + 36;
    if (c == L'.')
        return 62;
    if (c == L'_')
        return 63;
    return -1;
}

}  // namespace

std::wstring EncodeMsiStreamName(const std::wstring& name, bool table) {
    std::wstring out;
    if (table)
        out += kTableMarker;
    for (size_t i = 0; i < name.size(); ++i) {
        // The marker counts towards the limit, which leaves 30 units, or up to 60 packable
        // characters.
        if (table && out.size() >= kMaxStorageName)
            break;
        const int first = PackedIndex(name[i]);
        if (first < 0) {
            out += name[i];
            continue;
        }
        const int second = i + 1 < name.size() ? PackedIndex(name[i + 1]) : -1;
        if (second < 0) {
            out += static_cast<wchar_t>(0x4800 + first);
        } else {
            // For "Ab" the indexes are 10 and 37, giving 0x3800 + 10 + 37 * 64 = 0x414A. The
            // largest pair gives 0x47FF, just below the single characters at 0x4800.
            out += static_cast<wchar_t>(0x3800 + first + (second << 6));
            ++i;
        }
    }
    return out;
}
