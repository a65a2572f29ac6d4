#pragma once
// File-system helpers of the setup side, on RcString. Removal and search
// calls pass paths of 260 characters or more in the long-path form
// ("\\?\C:\...", "\\?\UNC\server\..."). Nothing here throws except
// std::bad_alloc; failures come back as false, an empty text or a system
// error code as each function says.
#include "platform/core/RcString.h"
#include <windows.h>
#include <vector>

namespace FileUtil {

// The system temporary folder with a trailing backslash; empty on failure.
RcString GetTempFolder();

// The text before the last backslash; empty when there is none.
RcString GetFolderPart(const RcString& path);
// The text after the last backslash; the whole text when there is none.
RcString GetFileNamePart(const RcString& path);
// The text from the last '.' on, dot included, wherever it stands; empty
// when there is none.
RcString GetExtensionPart(const RcString& path);

// The root without the long-path form: "\\srv\share" for "\\srv\share\x"
// (empty when nothing follows the share name), else the first three
// characters ("C:\"), or the whole text when it is shorter.
RcString GetPathRoot(const RcString& path);

// Fills components (cleared first): the root ("C:", "\\server", "\\?\C:",
// "\\?\UNC\server"), then every text between backslashes. Inner empty
// components stay, a trailing one is dropped, and so is the empty first one
// of a path starting with a single backslash.
void SplitPathComponents(const RcString& path, std::vector<RcString>& components);

// Removes the trailing blanks and dots of every component and joins them
// again; no separator goes after a component ending in ']' (a resolved folder
// property): "[ProgramFilesFolder]\Vendor. \" -> "[ProgramFilesFolder]Vendor".
RcString TrimPathComponents(const RcString& path);

// True when the path starts with "\\?\".
bool HasLongPathPrefix(const RcString& path);

// 0 with the last-write time and the low 32 bits of the size of the file or
// folder (either output may be null), else a system error code: 87 for an
// empty path, 3 for a path of one character or one that neither starts with
// "\\" nor has ':' second (the file system is not asked), 123 for a path with
// wildcards, else the error of the failed search.
DWORD GetFileTimeAndSize(const RcString& path, FILETIME* lastWrite = nullptr, DWORD* size = nullptr);

// True when GetFileTimeAndSize gives 0.
bool PathExists(const RcString& path);

// True when path names an existing folder: "." is one, so is a drive root
// that exists, and a path whose content can be listed.
bool FolderExists(const RcString& path);

// The low 32 bits of the size of the file opened for reading (read and write
// shared); false when it cannot be opened or sized.
bool QueryFileSize(const RcString& path, DWORD& size);

// Creates every missing folder of path; the last component only when
// includeLast is true (else path names a file). Each folder made is appended
// to created when given. Returns 0 when all exist afterwards, else the error
// of the folder that failed; on that failure the folders this call made are
// removed again (and taken out of created). On UNC paths a failing folder
// does not stop the walk (the server and share cannot be made).
DWORD CreateFolderPath(const RcString& path, bool includeLast, std::vector<RcString>* created = nullptr);

// Removes an empty folder / deletes a file; true on success.
bool RemoveFolder(const RcString& path);
bool RemoveFile(const RcString& path);

// Deletes every file and sub-folder below folder (read-only ones too), not
// the folder itself. Junctions and symbolic links are removed as links: what
// they point to is never touched, and a folder that is itself a link is left
// as it is. Single failures are skipped.
void DeleteFolderContents(const RcString& folder);

// DeleteFolderContents, then the folder itself; a folder that is a link is
// removed as a link. True when the folder is gone.
bool DeleteFolderTree(const RcString& folder);

// Removes folder, then its parents, while the path is longer than ancestor
// (one trailing backslash of ancestor ignored) and lies below it. Folders
// that are not empty stay.
void RemoveFoldersUpTo(const RcString& folder, const RcString& ancestor);

// The length of %USERPROFILE% when path starts with it (letter case ignored)
// at a component boundary; -1 otherwise or when the variable is unset or empty.
int MatchUserProfile(const RcString& path);

// The system folder as the shell gives it (CSIDL_SYSTEM); empty on failure.
RcString GetSystemFolder();

// The value of an environment variable; false with an empty value when unset.
bool GetEnvVar(const wchar_t* name, RcString& value);

}  // namespace FileUtil
