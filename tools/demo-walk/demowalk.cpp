// Walks a setup's dialogs by keys only, as a user at the keyboard would:
//   demowalk <walk script> <shot folder> <program> [arguments...]
// starts the program, follows the script line by line, saves a PNG of each
// dialog it names, waits for the program's end and prints its full exit code
// (the Linux shell sees only the low 8 bits of a Wine process's code).
//
// Walk script, one step a line ('#' starts a comment line):
//   shot <name> <text>   wait for a dialog of the run showing a visible child
//                        whose text contains <text>; save it as <name>.png;
//                        it becomes the dialog the keys go to
//   shot? <name> <text>  the same, but skipped when the next shot's dialog
//                        shows first (a modeless dialog that may pass quickly)
//   key <keys>           Enter, Esc, Tab, Space or Alt+<letter>, pressed in
//                        the current dialog
//   exit <code>          the exit code the run must end with
// Exit code: 0 when every step was done and the run ended with the expected
// code, 1 when the run ended with another code, 2 when the walk failed (the
// run's windows are printed and the processes it started are ended).
#include "platform/core/GdiHolders.h"
#include "platform/core/Holders.h"
#include "platform/ui/GdiScopes.h"
#include <windows.h>
#include <tlhelp32.h>
#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr DWORD kDialogLimitMs = 180000;
constexpr DWORD kExitLimitMs = 300000;
constexpr DWORD kSettleMs = 600;
constexpr DWORD kQuickSettleMs = 100;

struct Step {
    enum Kind { Shot, OptionalShot, Key, Exit } kind;
    std::wstring name;  // shot name, key text or exit code
    std::wstring text;  // the text a shot waits for
    int line;
};

// The started program and every process seen below it.
struct Run {
    ScopedHandle process;
    DWORD processId = 0;
    std::vector<DWORD> seen;
};

void Print(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

std::wstring Trim(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

std::wstring Unquote(const std::wstring& text) {
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        return text.substr(1, text.size() - 2);
    return text;
}

std::string ReadFileBytes(const std::wstring& path) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart > (1 << 20))
        throw std::runtime_error("the walk script cannot be read");
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        throw std::runtime_error("the walk script cannot be read");
    return bytes;
}

std::vector<Step> ReadScript(const std::wstring& path) {
    const std::string bytes = ReadFileBytes(path);
    std::wstring text(bytes.size(), L'\0');
    text.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                        &text[0], static_cast<int>(text.size()))));
    std::vector<Step> steps;
    int number = 0;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.empty() || line[0] == L'#')
            continue;
        const size_t space = line.find_first_of(L" \t");
        const std::wstring command = line.substr(0, space);
        const std::wstring rest = space == std::wstring::npos ? std::wstring() : Trim(line.substr(space));
        Step step{Step::Key, rest, std::wstring(), number};
        if (command == L"shot" || command == L"shot?") {
            const size_t gap = rest.find_first_of(L" \t");
            if (gap == std::wstring::npos)
                throw std::runtime_error("line " + std::to_string(number) + ": shot needs a name and a text");
            step.kind = command == L"shot" ? Step::Shot : Step::OptionalShot;
            step.name = rest.substr(0, gap);
            step.text = Unquote(Trim(rest.substr(gap)));
        } else if (command == L"key") {
            step.kind = Step::Key;
        } else if (command == L"exit") {
            step.kind = Step::Exit;
        } else {
            throw std::runtime_error("line " + std::to_string(number) + ": unknown step");
        }
        steps.push_back(step);
    }
    return steps;
}

// Waits ms while answering messages sent to this thread, so that a window of
// the run that sends to us (input focus, DDE-style broadcasts) never stalls.
void Pause(DWORD ms) {
    const DWORD start = GetTickCount();
    for (DWORD elapsed = 0; elapsed < ms; elapsed = GetTickCount() - start) {
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_SENDMESSAGE) == WAIT_OBJECT_0) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}

bool Contains(const std::vector<DWORD>& ids, DWORD id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The live processes of the run; children are remembered once seen, so that
// the tree holds together when a middle process has ended.
std::vector<DWORD> ProcessTree(Run& run) {
    std::vector<DWORD> live;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return live;
    std::vector<PROCESSENTRY32W> entries;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
        entries.push_back(entry);
    for (bool grown = true; grown;) {
        grown = false;
        for (const PROCESSENTRY32W& e : entries) {
            if (!Contains(run.seen, e.th32ProcessID) && Contains(run.seen, e.th32ParentProcessID)) {
                run.seen.push_back(e.th32ProcessID);
                grown = true;
            }
        }
    }
    for (const PROCESSENTRY32W& e : entries)
        if (Contains(run.seen, e.th32ProcessID))
            live.push_back(e.th32ProcessID);
    return live;
}

std::vector<HWND> RunWindows(Run& run) {
    ProcessTree(run);
    std::vector<HWND> windows;
    // GetWindow instead of EnumWindows: no callback for an exception to cross.
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (Contains(run.seen, process) && IsWindowVisible(w))
            windows.push_back(w);
    }
    return windows;
}

// The text of another process's window; a hung window gives "".
std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, _countof(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             1000, &copied))
        return std::wstring();
    return std::wstring(text, std::min<size_t>(copied, _countof(text) - 1));
}

bool HasVisibleChildWithText(HWND parent, const std::wstring& text) {
    for (HWND child = FindWindowExW(parent, nullptr, nullptr, nullptr); child;
         child = FindWindowExW(parent, child, nullptr, nullptr)) {
        if (!IsWindowVisible(child))
            continue;
        if (TextOf(child).find(text) != std::wstring::npos || HasVisibleChildWithText(child, text))
            return true;
    }
    return false;
}

// The enabled dialog of the run that shows text (a dialog under a question
// box is disabled and does not count).
HWND FindDialog(Run& run, const std::wstring& text) {
    for (HWND w : RunWindows(run))
        if (IsWindowEnabled(w) && HasVisibleChildWithText(w, text))
            return w;
    return nullptr;
}

bool Running(const Run& run) { return WaitForSingleObject(run.process.Get(), 0) == WAIT_TIMEOUT; }

void DumpWindows(Run& run) {
    Print(L"Windows of the run:");
    for (HWND w : RunWindows(run)) {
        std::wstring line = L"  \"" + TextOf(w) + L"\"" + (IsWindowEnabled(w) ? L"" : L" (disabled)") + L":";
        for (HWND child = FindWindowExW(w, nullptr, nullptr, nullptr); child;
             child = FindWindowExW(w, child, nullptr, nullptr))
            if (IsWindowVisible(child))
                line += L" [" + TextOf(child) + L"]";
        Print(line);
    }
}

// Ends what this walk started: the program and the processes below it.
void EndRun(Run& run) {
    for (DWORD id : ProcessTree(run)) {
        ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (process) {
            TerminateProcess(process.Get(), 2);
            WaitForSingleObject(process.Get(), 5000);
        }
    }
}

bool Activate(HWND window) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (GetForegroundWindow() == window)
            return true;
        SetForegroundWindow(window);
        Pause(20);
    }
    return GetForegroundWindow() == window;
}

INPUT KeyInput(WORD key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// The keys of a key step, pressed in order and released in reverse.
std::vector<WORD> ParseKeys(const std::wstring& text) {
    struct Named {
        const wchar_t* name;
        WORD key;
    };
    static const Named kNamed[] = {{L"Enter", VK_RETURN}, {L"Esc", VK_ESCAPE}, {L"Tab", VK_TAB}, {L"Space", VK_SPACE}};
    for (const Named& named : kNamed)
        if (_wcsicmp(text.c_str(), named.name) == 0)
            return {named.key};
    if (text.size() == 5 && _wcsnicmp(text.c_str(), L"Alt+", 4) == 0 && iswalnum(text[4]))
        return {VK_MENU, static_cast<WORD>(towupper(text[4]))};
    return {};
}

bool PressKeys(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys)
        inputs.push_back(KeyInput(key, false));
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        inputs.push_back(KeyInput(*it, true));
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// GDI+'s flat interface, loaded for each shot.
namespace flat {
struct StartupInput {
    UINT32 version = 1;
    void* debugEventCallback = nullptr;
    BOOL suppressBackgroundThread = FALSE;
    BOOL suppressExternalCodecs = FALSE;
};
using Startup = int(WINAPI*)(ULONG_PTR*, const StartupInput*, void*);
using Shutdown = void(WINAPI*)(ULONG_PTR);
using FromBitmap = int(WINAPI*)(HBITMAP, HPALETTE, void**);
using Save = int(WINAPI*)(void*, const wchar_t*, const CLSID*, const void*);
using Dispose = int(WINAPI*)(void*);
}  // namespace flat

// image/png
const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// What the screen shows under window's rectangle, as a PNG file.
bool SaveShot(HWND window, const std::wstring& path) {
    RECT rect = {};
    if (!GetWindowRect(window, &rect))
        return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Copied from the screen: the window belongs to another process.
    ClientDC screen(nullptr);
    ScopedBitmap bitmap(CreateCompatibleBitmap(screen, width, height));
    if (!screen.IsValid() || !bitmap)
        return false;
    {
        MemoryDC memory(screen);
        SelectGuard select(memory, bitmap.Get());
        if (!BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY))
            return false;
    }
    LibraryHandle gdiplus(LoadLibraryExW(L"gdiplus.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    auto startup = gdiplus.GetFunction<flat::Startup>("GdiplusStartup");
    auto shutdown = gdiplus.GetFunction<flat::Shutdown>("GdiplusShutdown");
    auto fromBitmap = gdiplus.GetFunction<flat::FromBitmap>("GdipCreateBitmapFromHBITMAP");
    auto save = gdiplus.GetFunction<flat::Save>("GdipSaveImageToFile");
    auto dispose = gdiplus.GetFunction<flat::Dispose>("GdipDisposeImage");
    ULONG_PTR token = 0;
    flat::StartupInput input;
    if (!startup || !shutdown || !fromBitmap || !save || !dispose || startup(&token, &input, nullptr) != 0)
        return false;
    bool saved = false;
    void* image = nullptr;
    if (fromBitmap(bitmap.Get(), nullptr, &image) == 0 && image) {
        saved = save(image, path.c_str(), &kPngEncoder, nullptr) == 0;
        dispose(image);
    }
    shutdown(token);
    return saved;
}

std::wstring Quote(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    return L"\"" + argument + L"\"";
}

bool Start(Run& run, const std::vector<std::wstring>& command) {
    std::wstring line;
    for (const std::wstring& part : command)
        line += (line.empty() ? L"" : L" ") + Quote(part);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(command[0].c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    run.process.Reset(info.hProcess);
    run.processId = info.dwProcessId;
    run.seen.push_back(info.dwProcessId);
    return true;
}

// The text of the next required shot after index, empty when there is none.
std::wstring NextShotText(const std::vector<Step>& steps, size_t index) {
    for (size_t i = index + 1; i < steps.size(); ++i)
        if (steps[i].kind == Step::Shot)
            return steps[i].text;
    return std::wstring();
}

// One walk; false (after saying why) when a step could not be done.
bool Walk(Run& run, const std::vector<Step>& steps, const std::wstring& folder, DWORD& expected, bool& hasExpected) {
    HWND current = nullptr;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const std::wstring where = L"line " + std::to_wstring(step.line) + L": ";
        if (step.kind == Step::Exit) {
            expected = wcstoul(step.name.c_str(), nullptr, 10);
            hasExpected = true;
        } else if (step.kind == Step::Key) {
            const std::vector<WORD> keys = ParseKeys(step.name);
            if (keys.empty()) {
                Print(where + L"unknown keys \"" + step.name + L"\"");
                return false;
            }
            if (!current || !IsWindow(current) || !Activate(current)) {
                Print(where + L"no dialog to press " + step.name + L" in");
                return false;
            }
            Print(L"  key " + step.name);
            PressKeys(keys);
        } else {
            const std::wstring next = step.kind == Step::OptionalShot ? NextShotText(steps, i) : std::wstring();
            HWND found = nullptr;
            bool passed = false;
            const DWORD start = GetTickCount();
            while (!(found = FindDialog(run, step.text))) {
                passed = !next.empty() && FindDialog(run, next);
                if (passed || !Running(run) || GetTickCount() - start > kDialogLimitMs)
                    break;
                Pause(15);
            }
            if (!found && step.kind == Step::OptionalShot) {
                Print(L"  " + step.name + L": passed before it could be shot");
                continue;
            }
            if (!found) {
                Print(where + L"no dialog showing \"" + step.text + L"\"" +
                      (Running(run) ? L" within the time limit" : L": the run ended"));
                return false;
            }
            // Painted; a modeless dialog gets less time, it may go at any moment.
            Pause(step.kind == Step::OptionalShot ? kQuickSettleMs : kSettleMs);
            Activate(found);
            Pause(50);
            const std::wstring path = folder + L"\\" + step.name + L".png";
            if (FindDialog(run, step.text) != found) {
                Print(L"  " + step.name + L": gone before it could be shot");
                if (step.kind == Step::Shot)
                    return false;
                continue;
            }
            if (!SaveShot(found, path)) {
                Print(where + L"the shot " + path + L" could not be saved");
                return false;
            }
            Print(L"  " + step.name + L".png: \"" + TextOf(found) + L"\", showing \"" + step.text + L"\"");
            current = found;
        }
    }
    return true;
}

int WalkMain(int argc, wchar_t** argv) {
    if (argc < 4) {
        Print(L"usage: demowalk <walk script> <shot folder> <program> [arguments...]");
        return 2;
    }
    const std::vector<Step> steps = ReadScript(argv[1]);
    const std::wstring folder = argv[2];
    CreateDirectoryW(folder.c_str(), nullptr);
    Run run;
    if (!Start(run, std::vector<std::wstring>(argv + 3, argv + argc))) {
        Print(L"demowalk: the program could not be started (error " + std::to_wstring(GetLastError()) + L")");
        return 2;
    }
    DWORD expected = 0;
    bool hasExpected = false;
    if (!Walk(run, steps, folder, expected, hasExpected)) {
        DumpWindows(run);
        EndRun(run);
        return 2;
    }
    ProcessTree(run);
    if (WaitForSingleObject(run.process.Get(), kExitLimitMs) != WAIT_OBJECT_0) {
        Print(L"demowalk: the program did not end after the walk");
        DumpWindows(run);
        EndRun(run);
        return 2;
    }
    DWORD code = 0;
    GetExitCodeProcess(run.process.Get(), &code);
    Print(L"Setup exit code: " + std::to_wstring(code) +
          (hasExpected ? L" (expected " + std::to_wstring(expected) + L")" : std::wstring()));
    return hasExpected && code != expected ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        return WalkMain(argc, argv);
    } catch (const std::exception& e) {
        fprintf(stdout, "demowalk: %s\n", e.what());
        return 2;
    }
}
