/*
 * Deletes a file or folder after its user has let go of it: the destructor writes a temporary
 * batch file and starts it hidden, and the script retries until the target is gone or its attempts
 * run out. SetPath first turns the target into text that cmd can read, or marks it for deletion at
 * the next restart when there is no such text. The destructor follows whichever was chosen, and
 * does nothing when no path is set. Short-path lookup, restart deletion and launch go through
 * replaceable functions.
 */
#include "stubs/setup/bootstrapper/DeferredDeleteScript.h"

#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "platform/core/PathUtil.h"
#include "platform/core/TempFolder.h"

#include <shellapi.h>

namespace {

// cmd expands percent signs even inside quotes, so a name like 50%off is written as 50%%off to be
// read back unchanged.
std::string DoublePercent(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

std::string Quoted(const std::string& text) { return "\"" + DoublePercent(text) + "\""; }

std::wstring ShortPathOf(const std::wstring& path) { return DeferredDeleteScript::GetShortPathFunction()(path); }

std::wstring SystemShortPath(const std::wstring& path) {
    const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return std::wstring();
    std::wstring buffer(size, L'\0');
    const DWORD length = GetShortPathNameW(path.c_str(), &buffer[0], size);
    // The first call counts the terminating NUL and the second does not: for C:\A they return 5
    // and 4. A length not below size means the short form grew between the calls, and the path
    // then counts as not found.
    if (length == 0 || length >= size) return std::wstring();
    buffer.resize(length);
    return buffer;
}

// The result has no trailing backslash, because BuildScript puts one before each tool name. An
// empty result makes WriteAndStart give up.
std::string SystemFolderText() {
    RcString folder = FileUtil::GetSystemFolder();
    if (folder.IsEmpty()) {
        wchar_t buffer[MAX_PATH + 1];
        const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
        if (length > 0 && length <= MAX_PATH) folder = RcString(buffer, static_cast<int>(length));
    }
    std::string text;
    if (folder.IsEmpty() || !DeferredDeleteScript::ToConsoleText(folder.Std(), text)) return std::string();
    while (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

}  // namespace

static bool DelayedDelete(const std::wstring& path) {
    return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

// The slot is returned by reference so that a caller can put another function in it; for a given
// path that must happen before SetPath.
DeferredDeleteScript::ShortPathFunction& DeferredDeleteScript::GetShortPathFunction() {
    static ShortPathFunction function = &SystemShortPath;
    return function;
}

DeferredDeleteScript::RebootDeleter& DeferredDeleteScript::GetRebootDeleter() {
    static RebootDeleter deleter = &DelayedDelete;
    return deleter;
}

DeferredDeleteScript::Launcher& DeferredDeleteScript::GetLauncher() {
    static Launcher launcher = &DeferredDeleteScript::ShellLaunch;
    return launcher;
}

void DeferredDeleteScript::ShellLaunch(const std::wstring& script, const std::wstring& workingFolder, bool elevate) {
    if (elevate) {
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        // SEE_MASK_NOASYNC completes the launch before the call returns, which matters when the
        // process is about to exit; the other flag suppresses error boxes.
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"runas";
        info.lpFile = script.c_str();
        info.lpDirectory = workingFolder.empty() ? nullptr : workingFolder.c_str();
        info.nShow = SW_HIDE;
        ShellExecuteExW(&info);
    } else {
        ShellExecuteW(nullptr, L"open", script.c_str(), nullptr,
                      workingFolder.empty() ? nullptr : workingFolder.c_str(), SW_HIDE);
    }
}

bool DeferredDeleteScript::ToConsoleText(const std::wstring& path, std::string& text) {
    text.clear();
    if (path.empty()) return true;
    // cmd reads a batch file in the console (OEM) code page. A character that
    // would be replaced or best-fitted could name another file ("?" is a
    // wildcard to del), so such a path is refused.
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, path.data(), static_cast<int>(path.size()),
                                           nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return false;
    std::string buffer(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, path.data(), static_cast<int>(path.size()), &buffer[0],
                        length, nullptr, &usedDefault);
    if (usedDefault) return false;
    // A quote would end the quoted name in the script too early, and a control character such as a
    // line break would split the command.
    for (char c : buffer) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    text = std::move(buffer);
    return true;
}

std::string DeferredDeleteScript::BuildScript(const std::string& target, const std::string& script, bool folder,
                                              uint32_t retryCount, const std::string& systemFolder) {
    const std::string tool = DoublePercent(systemFolder);
    const std::string attrib = "\"" + tool + "\\attrib.exe\" -r ";
    // Without a count the script still gives up, so a file that stays locked
    // does not keep a hidden cmd spinning. Tools go by full path: the working
    // folder is the target's, which may hold extracted programs.
    const uint32_t retries = retryCount == 0 ? kUnboundedAttempts - 1 : retryCount;
    // ping pauses about a second between requests, so 2 requests wait roughly one second and 6
    // roughly five.
    const char* wait = retryCount == 0 ? "2" : "6";
    std::string text;
    text += "@echo off \r\n";
    // del refuses a read-only file, so that attribute is removed first.
    text += attrib + Quoted(target) + " \r\n";
    text += "SET count=0 \r\n";
    text += ":try \r\n";
    text += "\"" + tool + "\\ping.exe\" -n " + wait + " 127.0.0.1 >nul \r\n";
    text += "SET /a count=%count%+1\r\n";
    // rd without its /s switch removes only an empty folder, so the contents must already be gone.
    text += std::string(folder ? "rd " : "del ") + Quoted(target) + " \r\n";
    // The count is raised before this test, so a retryCount of 3 allows four attempts: the fourth
    // makes it 4, which is greater than 3.
    text += "if %count% GTR " + std::to_string(retries) + " goto break\r\n";
    text += "if exist " + Quoted(target) + " goto try\r\n";
    text += ":break \r\n";
    text += attrib + Quoted(script) + " \r\n";
    // The script deletes itself with its last command, when cmd has no further line to read from
    // it.
    text += "del " + Quoted(script) + " | cls";
    return text;
}

void DeferredDeleteScript::SetPath(const RcString& path) {
    if (path.IsEmpty()) {
        shortPath_.clear();
        longPath_.Empty();
        retryCount_ = 0;
        atRestart_ = false;
        return;
    }
    // cmd does not take the long-path form; the short form rarely needs it.
    const std::wstring shortForm = PathUtil::StripLongPathPrefix(ShortPathOf(path.Std()));
    // A target set by an earlier call stays in force here.
    if (shortForm.empty()) return;  // no such target
    std::string text;
    if (!ToConsoleText(shortForm, text)) {
        // Without short names a path may have no console form: the system
        // deletes it at the next restart instead.
        shortPath_.clear();
        longPath_ = path;
        atRestart_ = true;
        return;
    }
    shortPath_ = std::move(text);
    longPath_ = path;
    atRestart_ = false;
}

DeferredDeleteScript::~DeferredDeleteScript() {
    try {
        WriteAndStart();
    } catch (...) {
        // Nothing to report to: the target simply stays.
    }
}

void DeferredDeleteScript::WriteAndStart() {
    if (atRestart_) {
        GetRebootDeleter()(longPath_.Std());
        return;
    }
    if (shortPath_.empty()) return;
    const std::wstring script = MakeTempFilePath(L"EXE", L".bat");
    if (script.empty()) return;
    std::string scriptText;
    const std::string systemFolder = SystemFolderText();
    // ToConsoleText accepts an empty path, which is what a failed short-path lookup returns, so
    // the text is tested for emptiness separately.
    if (systemFolder.empty() || !ToConsoleText(ShortPathOf(script), scriptText) || scriptText.empty()) {
        DeleteFileW(script.c_str());
        return;
    }
    const std::string text = BuildScript(shortPath_, scriptText, folder_, retryCount_, systemFolder);
    {
        // The file is opened without sharing, so this block must close it before the launch, or
        // cmd could not read the script.
        ScopedHandle file(CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return;
        DWORD written = 0;
        if (!WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size()) {
            file.Close();
            DeleteFileW(script.c_str());
            return;
        }
    }
    const std::wstring folder = PathUtil::StripLongPathPrefix(FileUtil::GetFolderPart(longPath_).Std());
    GetLauncher()(script, folder, elevate_);
}
