#pragma once
// Temporary files and folders of the process, on std::wstring. Paths come
// back normalised (no trailing backslash, no long-path prefix). Every
// function returns an empty path when the system cannot make what was asked;
// none throws except std::bad_alloc.
#include <string>

// The system's temporary folder as GetTempPathW gives it (trailing backslash
// included), whatever its length; empty when the call fails.
std::wstring GetSystemTempPath();

// The system temporary folder without a trailing backslash, kept for the
// process once known; empty (and asked again next time) while the system
// gives nothing.
std::wstring GetTempDir();

// Creates a new empty folder with a unique temporary name (up to three
// characters of prefix, then hexadecimal digits, ".tmp") in GetTempDir and
// returns its path.
std::wstring MakeUniqueTempFolder(const std::wstring& prefix);

// The process-wide folder kept for name, made with MakeUniqueTempFolder(name)
// on the first request. Every request for one name shares one folder.
std::wstring GetNamedTempDir(const std::wstring& name);

// Creates a new empty file with a unique name in GetNamedTempDir(folderName),
// or in GetTempDir when folderName is empty, and returns its path; see
// CreateTempFile for the extension.
std::wstring MakeTempFilePath(const std::wstring& prefix, const std::wstring& extension = std::wstring(),
                              const std::wstring& folderName = std::wstring());

// Creates a new empty file with a unique temporary name in folder and returns
// its path. With an extension (a leading '.' is optional) the file is renamed
// to the same name with that extension in place of ".tmp"; when that name is
// taken another unique name is tried, a bounded number of times. On failure
// no file is left behind.
std::wstring CreateTempFile(const std::wstring& folder, const std::wstring& prefix,
                            const std::wstring& extension = std::wstring());
