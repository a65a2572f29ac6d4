/*
 * Starts a program, follows the processes that descend from it, and finds their windows for a
 * test. The list seen_ ties this together: the constructor puts the started process in,
 * ProcessTree adds descendants, and the window searches accept windows owned by a listed process.
 * A descendant is recognised by its parent's id, so the tree has to be looked at often enough to
 * catch processes in between before they end.
 */
#include "tests/e2e/NativeDialogsRun.h"

#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include <tlhelp32.h>
#include <algorithm>

namespace nativedialogs {

namespace {

bool Contains(const std::vector<DWORD>& ids, DWORD id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

// The program is quoted so that a path with blanks stays one argument. CreateProcessW may write
// into the command line, hence the modifiable buffer. On failure process_ and seen_ stay empty, so
// Started() is false and no window matches.
NativeDialogsRun::NativeDialogsRun(const std::wstring& program, const std::wstring& args) {
    std::wstring commandLine = L"\"" + program + L"\" " + args;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return;
    CloseHandle(info.hThread);
    // Holding this handle keeps the exit code readable and the process id from being reused after
    // the program ends.
    process_.Reset(info.hProcess);
    processId_ = info.dwProcessId;
    seen_.push_back(processId_);
}

// Descendants go first and the started process last. They are ended even when the started process
// has already exited.
NativeDialogsRun::~NativeDialogsRun() {
    if (!process_)
        return;
    // Ends only what this run started: the process and its descendants.
    for (DWORD id : ProcessTree()) {
        if (id == processId_)
            continue;
        ScopedHandle child(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (child) {
            TerminateProcess(child.Get(), 1);
            // TerminateProcess only starts the ending, so wait, but at most five seconds for each
            // process.
            WaitForSingleObject(child.Get(), 5000);
        }
    }
    if (Running()) {
        TerminateProcess(process_.Get(), 1);
        WaitForSingleObject(process_.Get(), 5000);
    }
}

bool NativeDialogsRun::Running() const {
    return process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
}

bool NativeDialogsRun::WaitUntilIdle(const std::vector<std::wstring>& dialogs, DWORD timeoutMs) const {
    const DWORD start = GetTickCount();
    // All dialogs share one time budget: with 15000 ms, a first wait of 4000 leaves 11000 for the
    // next.
    for (const std::wstring& dialog : dialogs) {
        // The setup names them after its process id and the dialog.
        const std::wstring name = std::to_wstring(processId_) + L"_" + dialog + L"_pbl_evt";
        ScopedHandle event(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
        if (!event)
            continue;
        const DWORD spent = GetTickCount() - start;
        // The first test also guards the subtraction, which is unsigned and would wrap to a huge
        // wait once spent exceeds timeoutMs.
        if (spent >= timeoutMs || WaitForSingleObject(event.Get(), timeoutMs - spent) != WAIT_OBJECT_0)
            return false;
    }
    return true;
}

bool NativeDialogsRun::WaitForExit(DWORD timeoutMs, DWORD& exitCode) {
    if (!process_)
        return false;
    ProcessTree();  // remember the children before they may go
    if (!UiDriver::WaitUntil([this] { return !Running(); }, timeoutMs, 50))
        return false;
    // Read only after the end, because a running process would report STILL_ACTIVE. When the
    // function returns false before this point, exitCode is left untouched.
    return GetExitCodeProcess(process_.Get(), &exitCode) != FALSE;
}

std::vector<DWORD> NativeDialogsRun::ProcessTree() const {
    std::vector<DWORD> live;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return live;
    std::vector<PROCESSENTRY32W> entries;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
        entries.push_back(entry);
    // Children of known processes, until no new one turns up.
    for (bool grown = true; grown;) {
        // A pass can meet a child before its parent. With C below B below the started A, listed as
        // C, B, the first pass adds B, the second C, and the third finds nothing and stops.
        grown = false;
        for (const PROCESSENTRY32W& e : entries) {
            if (!Contains(seen_, e.th32ProcessID) && Contains(seen_, e.th32ParentProcessID)) {
                seen_.push_back(e.th32ProcessID);
                grown = true;
            }
        }
    }
    // Ids of ended processes stay in seen_ but are missing from the snapshot, so they drop out
    // here.
    for (const PROCESSENTRY32W& e : entries)
        if (Contains(seen_, e.th32ProcessID))
            live.push_back(e.th32ProcessID);
    return live;
}

std::vector<HWND> NativeDialogsRun::VisibleWindows() const {
    // Called for its effect on seen_, so that windows of a process started since the last look
    // count too.
    ProcessTree();
    std::vector<HWND> windows;
    for (HWND w : WindowTree::TopLevel()) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (Contains(seen_, process) && IsWindowVisible(w))
            windows.push_back(w);
    }
    return windows;
}

HWND NativeDialogsRun::FindWindow(const std::wstring& className, const std::wstring& title) const {
    for (HWND w : VisibleWindows()) {
        const WindowInfo info = WindowTree::Describe(w);
        // The title must match exactly; an empty title finds only windows without text.
        if ((className.empty() || info.className == className) && info.text == title)
            return w;
    }
    return nullptr;
}

HWND NativeDialogsRun::WaitForWindow(const std::wstring& className, const std::wstring& title,
                                     DWORD timeoutMs) const {
    return UiDriver::WaitForWindow([&] { return FindWindow(className, title); }, timeoutMs);
}

std::wstring NativeDialogsRun::Dump() const {
    std::wstring text;
    for (HWND w : VisibleWindows())
        text += WindowTree::ToText(WindowTree::Capture(w));
    return text.empty() ? L"(no visible window of the run)\n" : text;
}

}  // namespace nativedialogs
