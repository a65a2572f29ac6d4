#pragma once
// Local names and paths of downloads: the file name an address names, the
// target path below a download folder, and local file addresses
// ("file:///C:/x.exe") that need no download. Pure text work except
// IsDownloadTargetPresent.
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/Prerequisite.h"

// The file name an address names: the path part before a second "://" (an
// address carried in the query) is looked at; the name runs from the nearest
// of \ / : * ? " < > | before it up to the first of those characters after
// its last dot. At most the last 41 characters are kept when no separator
// lies within 40 characters of the name's end.
RcString GetFileNameFromUrl(const RcString& url);

// "file:///" or "file://" (the longer one first, letter case ignored) when
// the address starts with it, otherwise an empty text.
RcString FindFileUrlPrefix(const RcString& url);

// The local path of a file address: the rest after the prefix with '/' turned
// into '\'. Empty for every other address (a non-empty result means no
// download is needed).
RcString GetFileUrlPath(const RcString& url);

// The download target: folder, backslash, the folder setting's sub-folder
// (the text before its first '?') with a backslash, then the setting's file
// name (the text after '?') or, when that is empty, the address's file name.
RcString MakeDownloadTargetPath(const RcString& folder, const RcString& url, const RcString& folderSetting);

// True when the prerequisite needs no download: its Location is a local file
// address, or its download target below downloadFolder exists and ExactSize
// is 0 or equals the file's whole (64-bit) size.
bool IsDownloadTargetPresent(const RcString& downloadFolder, const Prerequisite& prerequisite);
