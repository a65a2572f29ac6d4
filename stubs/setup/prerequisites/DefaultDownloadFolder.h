#pragma once
// Where downloads go when the setup names no folder.
#include <string>

// The user's Downloads known folder (its default path, not verified), with a
// trailing backslash; the temporary folder when the known folder is not
// available or its path with backslash and terminator exceeds 260 characters.
std::wstring GetDefaultDownloadFolder();

// The choice of GetDefaultDownloadFolder: known (may be empty) or fallback.
std::wstring ChooseDownloadFolder(const std::wstring& known, const std::wstring& fallback);
