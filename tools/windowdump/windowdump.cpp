// Writes what a dialog of another process shows, for tests that look at it
// from inside an installation (an exe custom action):
//   windowdump <dump file> <title> [<release event> [<wait ms>]]
// finds the visible top-level window with that title (any process, waiting
// up to 10 s), writes one line per window of its tree to <dump file> (UTF-8;
// the file appears complete, written beside it first and then renamed) and,
// with a release event, waits until that named event is set (60 s by
// default) so that the dialog keeps its state while the test looks at it.
//
// A line: depth, class, id, style, x,y,width,height in the parent's client
// area, progress range low, high and position ("-" for windows other than
// msctls_progress32), and the text with \ CR LF TAB written as \\ \r \n \t;
// the fields are separated by tabs.
// Exit code: 0 when the dump was written (and the release came, when asked),
// 1 when the window was not found (the file then lists the top-level windows),
// 2 when the file could not be written, 3 when the release did not come.
#include "tests/support/WindowTree.h"
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <string>

namespace {

constexpr DWORD kFindLimitMs = 10000;
constexpr DWORD kDefaultReleaseMs = 60000;

std::wstring Escape(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'\\': out += L"\\\\"; break;
        case L'\r': out += L"\\r"; break;
        case L'\n': out += L"\\n"; break;
        case L'\t': out += L"\\t"; break;
        default: out += c; break;
        }
    }
    return out;
}

// The progress messages answer across processes: their results are plain values.
std::wstring ProgressFields(const WindowInfo& info) {
    if (_wcsicmp(info.className.c_str(), PROGRESS_CLASSW) != 0)
        return L"-\t-\t-";
    DWORD_PTR low = 0;
    DWORD_PTR high = 0;
    DWORD_PTR position = 0;
    SendMessageTimeoutW(info.handle, PBM_GETRANGE, TRUE, 0, SMTO_ABORTIFHUNG, 2000, &low);
    SendMessageTimeoutW(info.handle, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, 2000, &high);
    SendMessageTimeoutW(info.handle, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &position);
    return std::to_wstring(static_cast<int>(low)) + L"\t" + std::to_wstring(static_cast<int>(high)) + L"\t" +
           std::to_wstring(static_cast<int>(position));
}

void AppendLines(const WindowInfo& info, int depth, std::wstring& out) {
    wchar_t numbers[96];
    const RECT& r = info.rectInParent;
    swprintf(numbers, 96, L"%d\t0x%08lX\t%ld,%ld,%ld,%ld\t", info.id, static_cast<unsigned long>(info.style),
             static_cast<long>(r.left), static_cast<long>(r.top), static_cast<long>(r.right - r.left),
             static_cast<long>(r.bottom - r.top));
    out += std::to_wstring(depth) + L"\t" + info.className + L"\t" + numbers + ProgressFields(info) + L"\t" +
           Escape(info.text) + L"\n";
    for (const WindowInfo& child : info.children)
        AppendLines(child, depth + 1, out);
}

bool WriteUtf8(const std::wstring& path, const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr,
                            nullptr);
    const std::wstring partial = path + L".partial";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size() && MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

HWND FindDialog(const std::wstring& title) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND window = WindowTree::Find(std::wstring(), title))
            return window;
        if (GetTickCount() - start >= kFindLimitMs)
            return nullptr;
        // This process owns no windows: a plain sleep blocks nobody.
        Sleep(50);
    }
}

int Run(int argc, wchar_t** argv) {
    if (argc < 3) {
        fwprintf(stderr, L"usage: windowdump <dump file> <title> [<release event> [<wait ms>]]\n");
        return 2;
    }
    const std::wstring path = argv[1];
    const std::wstring title = argv[2];
    HWND dialog = FindDialog(title);
    if (!dialog) {
        WriteUtf8(path, L"no visible window titled \"" + title + L"\"; top-level windows:\n" +
                            WindowTree::DumpTopLevel(0));
        return 1;
    }
    std::wstring text;
    AppendLines(WindowTree::Capture(dialog), 0, text);
    if (!WriteUtf8(path, text))
        return 2;
    if (argc < 4)
        return 0;
    const DWORD waitMs = argc >= 5 ? static_cast<DWORD>(_wtoi(argv[4])) : kDefaultReleaseMs;
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, argv[3]);
    if (!release)
        return 3;
    const DWORD waited = WaitForSingleObject(release, waitMs);
    CloseHandle(release);
    return waited == WAIT_OBJECT_0 ? 0 : 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        fprintf(stderr, "windowdump: %s\n", e.what());
        return 2;
    }
}
