#pragma once
// The file search of a prerequisite criterion: the version resources of a
// file in a folder and, with "?N", in the folders up to N levels below it.
#include "platform/core/RcString.h"
#include "stubs/setup/prerequisites/VersionRange.h"
#include <vector>

class FileVersionSearch {
public:
    explicit FileVersionSearch(const VersionRange& range, bool use64BitView)
        : range_(range), use64BitView_(use64BitView) {}
    FileVersionSearch(const FileVersionSearch&) = delete;
    FileVersionSearch& operator=(const FileVersionSearch&) = delete;

    // searchString is "path[?N]". A path without a backslash and without any
    // of "]%!" is looked for in the root of every fixed drive (the search
    // seam); otherwise the path is expanded (ResolveFormatted) first. Appends
    // "%d.%d.%d.%d" per file found with a version resource and stops once a
    // version lies in the range. The 64-bit view switches file-system
    // redirection off for the search. Never throws for missing files.
    void Run(const RcString& searchString, std::vector<RcString>& versions);

private:
    // True when the search is to stop.
    bool SearchFolder(const RcString& folder, const RcString& fileName, int levels,
                      std::vector<RcString>& versions);
    bool SearchCandidate(const RcString& candidate, std::vector<RcString>& versions);

    VersionRange range_;
    bool use64BitView_;
};
