/*
 * Polls a setup process for its progress dialog and reads the bar through messages with a time
 * limit, so a hung setup cannot block those reads. WatchProgressDialog samples two positions, then
 * suspends the process's threads before it takes the picture and clicks; they run again when the
 * freeze object goes. WaitForDialogText uses the same search but waits for a text. SetupTitle
 * works apart from both, on the version resource of the setup file.
 */
#include "tests/e2e/ExtractionDialogRunWatch.h"

#include "platform/core/Holders.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include <commctrl.h>
#include <tlhelp32.h>
#include <map>
#include <vector>

namespace extractionrun {

namespace {

constexpr int kTextId = 1034;
constexpr int kBarId = 1035;
constexpr DWORD kFindLimitMs = 120000;
constexpr DWORD kMoveLimitMs = 20000;

HWND FindProgressDialog(const nativedialogs::NativeDialogsRun& run) {
    // The process's own windows: a snapshot of the process tree per look
    // would take longer than the dialog may stay.
    for (HWND window : WindowTree::TopLevel(run.ProcessId())) {
        if (!IsWindowVisible(window))
            continue;
        // The ID alone proves little, since another window may have a child 1035 too; the class
        // name settles it.
        HWND bar = GetDlgItem(window, kBarId);
        wchar_t name[32] = L"";
        if (bar && GetClassNameW(bar, name, 32) && lstrcmpiW(name, L"msctls_progress32") == 0)
            return window;
    }
    return nullptr;
}

// The bar's position, or 0 when the window does not answer in time.
uint32_t Position(HWND bar) {
    DWORD_PTR answer = 0;
    // A 0 may thus mean an empty bar or no answer within 500 ms; the waits below simply ask again.
    if (!SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 500, &answer))
        return 0;
    return static_cast<uint32_t>(answer);
}

// Holds every thread of a process still between Freeze and Thaw (the
// threads seen before at once, then the ones a listing finds new); the
// process goes on when the object ends.
class ProcessFreeze {
public:
    explicit ProcessFreeze(DWORD processId) : processId_(processId) {}
    ~ProcessFreeze() {
        // Threads resume first, because held_ holds the same handles as threads_ and ResumeThread
        // needs them open.
        Thaw();
        for (const auto& known : threads_)
            CloseHandle(known.second);
    }
    ProcessFreeze(const ProcessFreeze&) = delete;
    ProcessFreeze& operator=(const ProcessFreeze&) = delete;

    void Freeze() {
        // Known threads stop before the slower listing, so they do not run on while it is made.
        for (const auto& known : threads_)
            Hold(known.second);
        ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
        if (!snapshot)
            return;
        THREADENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
            if (entry.th32OwnerProcessID != processId_ || threads_.count(entry.th32ThreadID))
                continue;
            HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
            if (!thread)
                continue;
            // The handle stays open until the destructor, so a later Freeze needs no OpenThread
            // for this thread.
            threads_[entry.th32ThreadID] = thread;
            Hold(thread);
        }
    }
    void Thaw() {
        for (HANDLE thread : held_)
            ResumeThread(thread);
        held_.clear();
    }

private:
    void Hold(HANDLE thread) {
        // SuspendThread counts per thread; noting only successes gives each one exactly one
        // ResumeThread.
        if (SuspendThread(thread) != static_cast<DWORD>(-1))
            held_.push_back(thread);
    }

    DWORD processId_;
    std::map<DWORD, HANDLE> threads_;
    std::vector<HANDLE> held_;
};

}  // namespace

DialogWatch WatchProgressDialog(const nativedialogs::NativeDialogsRun& run, const std::wstring& shotName,
                                bool pressCancel) {
    DialogWatch watch;
    HWND dialog = nullptr;
    UiDriver::WaitUntil([&] { return (dialog = FindProgressDialog(run)) != nullptr || !run.Running(); },
                        kFindLimitMs, 1);
    if (!dialog)
        return watch;
    HWND bar = GetDlgItem(dialog, kBarId);
    UiDriver::WaitUntil([&] { return (watch.firstPosition = Position(bar)) > 0 || !IsWindow(dialog); },
                        kMoveLimitMs, 1);
    // FALSE asks for the upper limit. With no answer range stays 0, and the wait below then needs
    // only a growing position; with 100 it also needs at least 33.
    DWORD_PTR range = 0;
    SendMessageTimeoutW(bar, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, 500, &range);
    watch.range = static_cast<uint32_t>(range);
    // Later, about a third of the way: the picture shows a part-filled bar.
    UiDriver::WaitUntil(
        [&] {
            watch.laterPosition = Position(bar);
            return (watch.laterPosition > watch.firstPosition && watch.laterPosition >= watch.range / 3) ||
                   !IsWindow(dialog);
        },
        kMoveLimitMs, 1);
    // Texts are read before the freeze, as suspended threads answer no messages.
    watch.title = WindowTree::Describe(dialog).text;
    watch.text = WindowTree::Describe(GetDlgItem(dialog, kTextId)).text;
    // Held still for the picture: the screen copy would otherwise catch
    // whatever moment, or no dialog.
    ProcessFreeze freeze(run.ProcessId());
    freeze.Freeze();
    // Checked only after the freeze, when the process can no longer close the dialog; found may be
    // false although the texts are filled.
    watch.found = IsWindow(dialog) != FALSE;
    if (!watch.found)
        return watch;
    watch.shot = UiDriver::SaveShot(dialog, shotName);
    // Served once the process goes on.
    if (pressCancel)
        watch.cancelPressed = UiDriver::ClickCentre(GetDlgItem(dialog, IDCANCEL));
    return watch;
}

std::wstring WaitForDialogText(const nativedialogs::NativeDialogsRun& run, const std::wstring& textPrefix,
                               DWORD timeoutMs, HWND* dialog) {
    std::wstring text;
    HWND found = nullptr;
    UiDriver::WaitUntil(
        [&] {
            found = FindProgressDialog(run);
            text = found ? WindowTree::Describe(GetDlgItem(found, kTextId)).text : std::wstring();
            // A text shorter than the prefix compares unequal, so no length check is needed.
            return text.compare(0, textPrefix.size(), textPrefix) == 0 || !run.Running();
        },
        timeoutMs, 5);
    // Set even when the text did not match: to the window of the last look, or null.
    if (dialog)
        *dialog = found;
    return text.compare(0, textPrefix.size(), textPrefix) == 0 ? text : std::wstring();
}

std::wstring SetupTitle(const std::wstring& setupExe) {
    std::wstring name = setupExe;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(setupExe.c_str(), &handle);
    std::vector<BYTE> data(size);
    if (size && GetFileVersionInfoW(setupExe.c_str(), 0, size, data.data())) {
        WORD* translation = nullptr;
        UINT length = 0;
        WORD language = 1033, codePage = 1250;
        // 1033 and 1250 stay when the table is missing; they give the block 040904e2. length
        // counts bytes here, so 4 is one pair of language and code page.
        if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                           &length) &&
            length >= 4) {
            language = translation[0];
            codePage = translation[1];
        }
        wchar_t query[64];
        wsprintfW(query, L"\\StringFileInfo\\%04x%04x\\ProductName", language, codePage);
        wchar_t* value = nullptr;
        if (VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &length) && value && *value)
            name = value;
    }
    return name + L" Setup";
}

}  // namespace extractionrun
