/*
 * Finds packed JAR files below a list of folders and has a Java runtime's tool convert them one at
 * a time. Run waits for the viewer, collects the packs of every folder and hands the list to
 * UnpackAll, which searches for the tool once and then calls UnpackOne per file. The tool's path
 * is shared state: UnpackOne relies on FindUnpackTool having filled it. Whether a file was
 * converted is judged by the JAR being on disk after the run, not by the tool's exit code.
 */
#include "stubs/setup/prerequisites/JarUnpacker.h"

#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "platform/core/SetupLog.h"
#include "platform/core/StringUtil.h"
#include "platform/core/TempFolder.h"
#include "platform/core/UserMessages.h"
#include "resources/resource.h"
#include "stubs/setup/prerequisites/JavaRuntimeSearch.h"

namespace {

// Both "C:\app" and "C:\app\" give "C:\app\", so names can be appended directly.
std::wstring WithBackslash(const std::wstring& folder) {
    return !folder.empty() && folder.back() == L'\\' ? folder : folder + L'\\';
}

// The name must be longer than the nine-character suffix: "lib.JAR.PACK" (12) is compared from
// position 3 and matches, while a file named just ".jar.pack" does not.
bool IsPackName(const std::wstring& name) {
    const std::wstring lower = StringUtil::ToLower(name);
    static const std::wstring kSuffix = L".jar.pack";
    return lower.size() > kSuffix.size() && lower.compare(lower.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

bool IsDots(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

// Entries of folder + pattern, "." and ".." left out (a drive root has
// neither, so nothing is skipped by position).
template <typename Visit>
void ForEachEntry(const std::wstring& folder, const std::wstring& pattern, Visit visit) {
    WIN32_FIND_DATAW data = {};
    // A folder that is missing or has no match gives an invalid handle and is passed over
    // silently.
    ScopedFindHandle find(FindFirstFileW((folder + pattern).c_str(), &data));
    if (!find.IsValid())
        return;
    // FindFirstFileW has already delivered the first entry, so the test comes after the body.
    do {
        if (!IsDots(data.cFileName))
            visit(data);
    } while (FindNextFileW(find.Get(), &data));
}

// The tool's log: ANSI text of the system code page, read in chunks.
std::wstring ReadLogText(const std::wstring& path) {
    // Sharing write access lets the open succeed even while another process still has the log open
    // for writing.
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return {};
    std::string bytes;
    char chunk[1023];
    DWORD read = 0;
    // A successful read of zero bytes marks the end of the file.
    while (ReadFile(file.Get(), chunk, sizeof(chunk), &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    // Converted only once all chunks are joined, since a multi-byte character may straddle a chunk
    // boundary.
    std::wstring text = MultiByteToCString(bytes.data(), static_cast<int>(bytes.size()), CP_ACP).Std();
    // Cuts the last two characters, whatever they are: "error" plus CR LF shrinks from 7 to 5. The
    // size test keeps the subtraction from wrapping below zero.
    if (text.size() > 1)
        text.resize(text.size() - 2);
    return text;
}

}  // namespace

JarUnpacker::JarUnpacker(std::vector<std::wstring> folders, IItemProgress* viewer, HANDLE readyEvent)
    : folders_(std::move(folders)), viewer_(viewer), readyEvent_(readyEvent) {}

int JarUnpacker::Run() {
    // Waits without a time limit, so the event must get set even if the viewer gives up; otherwise
    // this thread never ends.
    if (readyEvent_)
        WaitForSingleObject(readyEvent_, INFINITE);
    // The number of files is unknown until the folders have been walked.
    if (!folders_.empty() && viewer_)
        viewer_->SetIndeterminate();
    std::vector<std::wstring> packs;
    for (const std::wstring& folder : folders_)
        ListPackFiles(folder, L"*.*", packs);
    // One unit per pack, matching the single Step that UnpackOne makes for each.
    if (viewer_)
        viewer_->SetRange(static_cast<int>(packs.size()));
    // The result is held back so that the viewer is closed after a failure or a cancel too.
    const int result = UnpackAll(packs);
    if (viewer_)
        viewer_->Close();
    return result;
}

void JarUnpacker::ListPackFiles(const std::wstring& folder, const std::wstring& pattern,
                                std::vector<std::wstring>& list) {
    const std::wstring base = WithBackslash(folder);
    // IsPackName decides, whatever the pattern lets through. A folder named like a pack is not
    // listed, but the second pass still enters it.
    ForEachEntry(base, pattern, [&](const WIN32_FIND_DATAW& entry) {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsPackName(entry.cFileName))
            list.push_back(base + entry.cFileName);
    });
    // Sub-folders need a search of their own with "*", because the caller's pattern might not
    // match their names.
    ForEachEntry(base, L"*", [&](const WIN32_FIND_DATAW& entry) {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListPackFiles(base + entry.cFileName, pattern, list);
    });
}

int JarUnpacker::UnpackAll(const std::vector<std::wstring>& packs) {
    if (packs.empty())
        return kDone;
    if (!FindUnpackTool()) {
        ShowErrorMessage(GetSetupString(IDS_JRE_REQUIRED), false);
        return kFailed;
    }
    // One log path serves all packs; UnpackOne deletes the file after each run, so a message shows
    // only the current pack's text.
    const std::wstring logPath = MakeTempFilePath(L"log", L"log");
    for (const std::wstring& pack : packs) {
        // Cancelling is noticed only between files; a running tool is left to finish its pack.
        if (viewer_ && viewer_->IsCancelled())
            return kCancelled;
        if (!UnpackOne(pack, logPath))
            return kFailed;
    }
    return kDone;
}

bool JarUnpacker::UnpackOne(const std::wstring& pack, const std::wstring& logPath) {
    // Only the last extension goes: "C:\app\lib.jar.pack" becomes "C:\app\lib.jar".
    const size_t dot = pack.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0)
        return true;
    const std::wstring jar = pack.substr(0, dot);
    // A JAR left from before would make a failed run look like a success
    // (and the pack would then be deleted).
    if (FileUtil::PathExists(jar.c_str()))
        DeleteFileW(jar.c_str());
    const std::wstring arguments =
        StringUtil::Format(L"--verbose --log-file=\"%s\" --remove-pack-file \"%s\" \"%s\"", logPath.c_str(), pack.c_str(),
               jar.c_str());
    if (viewer_)
        viewer_->SetFileText(pack.c_str());
    // The child sees its own quoted path as the first token, so that none of
    // the options is taken for its name.
    std::wstring commandLine = L"\"" + toolPath_ + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    LogIfOn((L"Unpacking: " + pack).c_str());
    // CreateProcessW may write into its command line, hence the modifiable copy. If the start
    // fails, the code falls through to the existence test and the pack counts as not converted.
    if (CreateProcessW(toolPath_.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                       CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &startup, &process)) {
        ScopedHandle thread(process.hThread);
        ScopedHandle child(process.hProcess);
        WaitForSingleObject(child.Get(), INFINITE);
    }
    bool converted = FileUtil::PathExists(jar.c_str());
    if (converted) {
        // The tool was already told to remove the pack; this covers the case where it is still
        // there.
        if (FileUtil::PathExists(pack.c_str()))
            DeleteFileW(pack.c_str());
    } else {
        const std::wstring log = ReadLogText(logPath);
        const std::wstring name = jar.substr(jar.rfind(L'\\') == std::wstring::npos ? 0 : jar.rfind(L'\\'));
        ShowErrorMessage(FormatResourceString(IDS_JAR_UNPACK_FAILED, name.c_str(), log.c_str()), false);
    }
    // Deleted only after the failure branch has read it.
    DeleteFileW(logPath.c_str());
    if (viewer_)
        viewer_->Step();
    return converted;
}

bool JarUnpacker::FindUnpackTool() {
    if (folders_.empty())
        return false;
    // Only the first folder is searched for a shipped runtime, although packs come from all of
    // them.
    const std::wstring first = WithBackslash(folders_.front());
    toolPath_ = FindJreTool(L"unpack200.exe", L"1.5", first + L"jre", first + L"jre64");
    return !toolPath_.empty();
}
