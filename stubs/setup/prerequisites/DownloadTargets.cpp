/*
 * Derives local names and paths from download addresses by plain text work, then uses them to
 * decide whether a file is already there. MakeDownloadTargetPath turns to GetFileNameFromUrl only
 * when the folder setting names no file. IsDownloadTargetPresent first asks GetFileUrlPath, so a
 * file address is settled before a target path is built or the disk is read. The functions share
 * no changing state and can be called in any order.
 */
#include "stubs/setup/prerequisites/DownloadTargets.h"

#include "platform/core/FileUtil.h"

namespace {

const wchar_t kNameBreaks[] = L"\\/:*?\"<>|";
const int kNameSearchLength = 40;

bool IsNameBreak(wchar_t ch) {
    for (const wchar_t* p = kNameBreaks; *p; ++p) {
        if (*p == ch) return true;
    }
    return false;
}

bool StartsWithNoCase(const RcString& text, const wchar_t* prefix) {
    const int length = lstrlenW(prefix);
    return text.GetLength() >= length && text.Left(length).CompareNoCase(prefix) == 0;
}

// Tells "C:\x" from "server\share", which decides in GetFileUrlPath whether a path gets the
// leading backslashes of a network path.
bool IsDriveStart(const RcString& path) {
    return path.GetLength() >= 2 && path[1] == L':' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

}  // namespace

RcString GetFileNameFromUrl(const RcString& url) {
    const int length = url.GetLength();
    if (length == 0) return RcString();

    // An address carried in the query ("get.php?u=http://...") is not looked
    // at: the name ends before its "://".
    int last = length - 1;
    // The host's dots are no extension: "http://example.com/dl/package"
    // names "package", not "example.com".
    int pathStart = 0;
    const int scheme = url.Find(L"://");
    if (scheme >= 0) {
        const int second = url.Find(L"://", scheme + 4);
        if (second >= 0) last = second - 1;
        const int slash = url.Find(L'/', scheme + 3);
        pathStart = slash >= 0 ? slash : length;
    }
    if (last < 0) return RcString();

    int nameEnd = last;
    int dot = -1;
    for (int i = last; i >= pathStart; --i) {
        if (url[i] == L'.') {
            dot = i;
            break;
        }
    }
    if (dot >= 0) {
        for (int i = dot + 1; i <= last; ++i) {
            if (IsNameBreak(url[i])) {
                nameEnd = i - 1;
                break;
            }
        }
    }

    // The search covers 40 positions: with nameEnd at 100 it looks at 100 down to 61. If none is a
    // break, the text from 60 to 100 is returned, 41 characters.
    const int searchStop = nameEnd - kNameSearchLength + 1;
    for (int i = nameEnd; i >= 0 && i >= searchStop; --i) {
        if (IsNameBreak(url[i])) return url.Mid(i + 1, nameEnd - i);
    }
    const int start = nameEnd - kNameSearchLength > 0 ? nameEnd - kNameSearchLength : 0;
    return url.Mid(start, nameEnd - start + 1);
}

RcString FindFileUrlPrefix(const RcString& url) {
    // The longer prefix must be tried first, because an address starting with it also starts with
    // the shorter one.
    if (StartsWithNoCase(url, L"file:///")) return L"file:///";
    if (StartsWithNoCase(url, L"file://")) return L"file://";
    return RcString();
}

RcString GetFileUrlPath(const RcString& url) {
    const RcString prefix = FindFileUrlPrefix(url);
    if (prefix.IsEmpty()) return RcString();
    RcString path = url.Mid(prefix.GetLength());
    path.Replace(L'/', L'\\');
    // "file://server/share/x" names a network file: keep it a UNC path
    // rather than one relative to the current folder.
    if (prefix.GetLength() == 7 && !path.IsEmpty() && !IsDriveStart(path) && path[0] != L'\\') {
        path.Insert(0, L"\\\\");
    }
    return path;
}

RcString MakeDownloadTargetPath(const RcString& folder, const RcString& url, const RcString& folderSetting) {
    RcString path = folder;
    if (path.IsEmpty() || path[path.GetLength() - 1] != L'\\') path += L'\\';

    RcString subFolder = folderSetting;
    RcString fileName;
    const int question = folderSetting.Find(L'?');
    if (question >= 0) {
        subFolder = folderSetting.Left(question);
        fileName = folderSetting.Mid(question + 1);
    }
    path += subFolder;
    if (path[path.GetLength() - 1] != L'\\') path += L'\\';
    path += fileName.IsEmpty() ? GetFileNameFromUrl(url) : fileName;
    return path;
}

bool IsDownloadTargetPresent(const RcString& downloadFolder, const Prerequisite& prerequisite) {
    if (!GetFileUrlPath(prerequisite.Location).IsEmpty()) return true;
    const RcString target = MakeDownloadTargetPath(downloadFolder, prerequisite.Location, prerequisite.Folder);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(target, GetFileExInfoStandard, &data)) return false;
    // A folder that happens to bear the target's name does not count as the download.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    // The whole size: a file past 4 GiB must not pass on its low 32 bits.
    const uint64_t size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return prerequisite.ExactSize == 0 || prerequisite.ExactSize == size;
}
