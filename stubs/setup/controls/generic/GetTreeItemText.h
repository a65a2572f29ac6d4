#pragma once
// The whole text of a tree-view item, however long.
#include <windows.h>
#include <commctrl.h>
#include <string>

// Reads with a buffer of 256 characters that doubles while the text fills
// it. Empty for a null item or a failed read; E_INVALIDARG (thrown) when the
// buffer would exceed 0x40000000 characters.
std::wstring GetTreeItemText(HWND tree, HTREEITEM item);
