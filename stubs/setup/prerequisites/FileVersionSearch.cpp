/*
 * Turns a search string into candidate paths and walks the folders of each one depth first. Run
 * builds the candidates and sets up redirection, SearchCandidate splits one into folder, file name
 * and depth, and SearchFolder reads versions and recurses. A true result passes back up to Run and
 * ends the search; versions appended before that stay in the list.
 */
#include "stubs/setup/prerequisites/FileVersionSearch.h"

#include "platform/core/FileFinder.h"
#include "platform/core/FileVersion.h"
#include "platform/core/ListLogicalDrives.h"
#include "platform/core/Wow64RedirectionGuard.h"
#include "stubs/setup/bootstrapper/FormattedReferences.h"
#include "stubs/setup/prerequisites/PrerequisiteSearchSeams.h"
#include "stubs/setup/prerequisites/SearchDepth.h"

namespace {

std::vector<std::wstring> RealFixedDriveRoots() {
    std::vector<std::wstring> drives;
    std::vector<std::wstring> fixed;
    if (!ListLogicalDrives(drives)) return fixed;
    for (const std::wstring& root : drives) {
        if (GetDriveTypeW(root.c_str()) == DRIVE_FIXED) fixed.push_back(root);
    }
    return fixed;
}

RcString WithBackslash(const RcString& folder) {
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == L'\\') return folder;
    return folder + L"\\";
}

bool IsPlainFile(const RcString& path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

PrerequisiteSearchSeams RealPrerequisiteSearchSeams() {
    return PrerequisiteSearchSeams{&RealFixedDriveRoots};
}

PrerequisiteSearchSeams& GetPrerequisiteSearchSeams() {
    static PrerequisiteSearchSeams seams = RealPrerequisiteSearchSeams();
    return seams;
}

void FileVersionSearch::Run(const RcString& searchString, std::vector<RcString>& versions) {
    std::vector<RcString> candidates;
    const RcString path = SplitSearchDepth(searchString).path;
    if (path.Find(L'\\') < 0 && path.FindOneOf(L"]%!") < 0) {
        // The whole searchString is appended, not path, so the depth survives for SearchCandidate
        // to split off: "a.exe?2" on drive C: becomes "C:\a.exe?2".
        for (const std::wstring& root : GetPrerequisiteSearchSeams().fixedDriveRoots())
            candidates.push_back(WithBackslash(RcString(root)) + searchString);
    } else {
        candidates.push_back(searchString);
    }
    // Declared outside the if so that the guard lives until every candidate has been searched.
    Wow64RedirectionGuard redirection;
    if (use64BitView_) {
        LoadWow64Functions();
        redirection.Disable();
    }
    for (const RcString& candidate : candidates) {
        if (SearchCandidate(candidate, versions)) return;
    }
}

bool FileVersionSearch::SearchCandidate(const RcString& candidate, std::vector<RcString>& versions) {
    const SearchDepth depth = SplitSearchDepth(candidate);
    const RcString path = ResolveFormatted(depth.path, use64BitView_);
    // For "C:\App\a.exe" slash is 6, giving the folder "C:\App\" and the name "a.exe". Without a
    // backslash it is -1, so the folder is empty and Mid(0) takes the whole path. A path ending in
    // a backslash has no name and finds nothing.
    const int slash = path.ReverseFind(L'\\');
    const RcString folder = WithBackslash(slash < 0 ? RcString() : path.Left(slash));
    const RcString fileName = path.Mid(slash + 1);
    if (fileName.IsEmpty()) return false;
    return SearchFolder(folder, fileName, depth.levels, versions);
}

bool FileVersionSearch::SearchFolder(const RcString& folder, const RcString& fileName, int levels,
                                     std::vector<RcString>& versions) {
    const RcString file = folder + fileName;
    DWORD ms = 0, ls = 0;
    if (IsPlainFile(file) && GetFileVersion(file, &ms, &ls) == 0) {
        RcString text;
        text.Format(L"%d.%d.%d.%d", HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
        versions.push_back(text);
        if (range_.Contains(VersionNumber(HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls)))) return true;
    }
    if (levels <= 0) return false;
    FileFinder finder;
    if (!finder.FindFile(folder + L"*")) return false;
    // Only "." and ".." are skipped: a drive root's listing has neither, so
    // its first entry is a real folder.
    do {
        // In a do-while loop continue jumps to the condition, so the next entry is still fetched.
        if (!finder.IsDirectory() || finder.IsDots()) continue;
        if (SearchFolder(WithBackslash(finder.GetFilePath()), fileName, levels - 1, versions)) return true;
    } while (finder.FindNextEntry());
    return false;
}
