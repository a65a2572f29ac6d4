#pragma once
// Undoing the package's extraction of temporary files after a failed or
// cancelled installation. The list is the one the extracting action leaves in
// TW_TEMP_FILE_ROLLBACK_INFO: full paths separated by "|", in creation order;
// an entry ending with "\" names a folder that bounds folder removal, any
// other entry a file.
#include <string>
#include <vector>

// Deletes the listed files, last first, and removes the folders that became
// empty, up to the nearest folder entry that contains them. Entries that are
// not absolute paths ("X:\..." or "\\server\...") are skipped: they would
// resolve against whatever folder is current. File-system errors are ignored.
void TempFileRollback(const std::wstring& rollbackList);

// The pieces of text between separators, empty pieces kept; a text without
// the separator gives itself.
std::vector<std::wstring> SplitByString(const std::wstring& text, const std::wstring& separator);

// Removes folder and then its parents, each only when empty, while the path
// is longer than boundary (one trailing "\" of boundary ignored). A drive
// root is never removed.
void RemoveFolderChain(const std::wstring& folder, const std::wstring& boundary);
