/*
 * Asks the tree for an item's text and repeats with twice the room until the answer is sure to be
 * whole.
 */
#include "stubs/setup/controls/generic/GetTreeItemText.h"

#include "platform/core/Exception.h"
#include <cwchar>
#include <vector>

namespace {

constexpr size_t kFirstBuffer = 256;
constexpr size_t kLargestBuffer = 0x40000000;

}  // namespace

std::wstring GetTreeItemText(HWND tree, HTREEITEM item) {
    if (!tree || !item)
        return std::wstring();
    for (size_t size = kFirstBuffer;; size *= 2) {
        if (size > kLargestBuffer)
            TW_THROW_HRESULT(E_INVALIDARG);
        std::vector<wchar_t> buffer(size, L'\0');
        TVITEMW data = {};
        data.mask = TVIF_HANDLE | TVIF_TEXT;
        data.hItem = item;
        data.pszText = buffer.data();
        data.cchTextMax = static_cast<int>(size);
        if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)))
            return std::wstring();
        // The tree may answer with its own buffer instead of filling ours.
        const wchar_t* text = data.pszText ? data.pszText : buffer.data();
        const size_t length = wcsnlen(text, size);
        // A text of 255 characters in a buffer of 256 may have been cut there, so it is read again
        // with 512. One of 254 leaves a spare place and is returned.
        if (length + 1 < size)
            return std::wstring(text, length);
    }
}
