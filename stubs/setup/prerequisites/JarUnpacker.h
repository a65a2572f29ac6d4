#pragma once
// Turns the "*.jar.pack" files below the application-file folders into their
// JAR files with a Java runtime's "unpack200.exe", one process per file,
// reporting one step per file to an optional viewer. Runs as the body of the
// unpacking thread of an extraction step.
#include "stubs/setup/prerequisites/IItemProgress.h"

#include <windows.h>
#include <string>
#include <vector>

class JarUnpacker {
public:
    enum Result : int { kDone = 0, kFailed = 14, kCancelled = 17 };

    // folders: in extraction order; viewer may be null; readyEvent (borrowed,
    // may be null) is set by the viewer once its window is up.
    JarUnpacker(std::vector<std::wstring> folders, IItemProgress* viewer, HANDLE readyEvent);
    JarUnpacker(const JarUnpacker&) = delete;
    JarUnpacker& operator=(const JarUnpacker&) = delete;

    // Waits for the viewer, lists the pack files of every folder, unpacks
    // them: kDone, kFailed (a file not converted, or no tool) or kCancelled.
    int Run();

    // Appends the "*.jar.pack" files (case-insensitive) below folder, its own
    // files before its sub-folders', at any depth.
    static void ListPackFiles(const std::wstring& folder, const std::wstring& pattern,
                              std::vector<std::wstring>& list);
    // Stops at the first file that fails or when the viewer cancels before a
    // file; an empty list is kDone without a tool search.
    int UnpackAll(const std::vector<std::wstring>& packs);
    // True when the JAR exists after the tool ran (the pack is then deleted);
    // otherwise shows the tool's log in message 202.
    bool UnpackOne(const std::wstring& pack, const std::wstring& logPath);
    // The tool in <first folder>\jre or \jre64, else of an installed runtime
    // of version 1.5 or later.
    bool FindUnpackTool();

    const std::wstring& ToolPath() const { return toolPath_; }

private:
    std::vector<std::wstring> folders_;
    std::wstring toolPath_;
    IItemProgress* viewer_;
    HANDLE readyEvent_;
};
