/*
 * Runs a PowerShell script in a hidden process and keeps what it writes to its error stream.
 * RunScript saves the text to a scratch file and hands that to Run, which starts the child with
 * redirected standard handles, blocks until it ends and decodes the captured error file. The exit
 * code alone decides between success and failure of a finished script; errorText_ may hold output
 * after a successful run too. Once the child has started, Run deletes the script file, including
 * one that the caller supplied.
 */
#include "stubs/setup/bootstrapper/PowerShellRunner.h"

#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "platform/core/TempFolder.h"
#include "platform/core/TextEncodingDetector.h"

#include <shlobj.h>
#include <vector>

namespace {

// Opens a file handle that the child inherits. Deletion is shared: a helper
// process of the child's console (Wine's conhost) may still hold the handle
// when the child has ended.
ScopedHandle OpenInheritable(const wchar_t* path, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable; without it the child would get handle values that mean
    // nothing in its own process.
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, TRUE};
    return ScopedHandle(CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                                    disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The error output as text. Windows PowerShell writes a redirected error
// stream in the console's code page unless the script itself writes UTF-16.
bool ReadErrorOutput(const RcString& path, RcString& text) {
    ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    // An empty file counts as no output. The limit of 16 MiB also keeps the size within the DWORD
    // and int conversions further down.
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > 16 * 1024 * 1024)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read == 0)
        return false;
    TextEncodingDetector detector(bytes.data(), read);
    const int type = detector.Detect();
    const wchar_t* wide = nullptr;
    uint32_t length = 0;
    if (type == TextEncodingDetector::Utf16LeBom || type == TextEncodingDetector::Utf16Le) {
        if (!detector.GetUtf16Text(wide, length))
            return false;
        text = RcString(wide, static_cast<int>(length));
        return true;
    }
    UINT codePage = 0;
    int skip = 0;
    if (type == TextEncodingDetector::Utf8Bom || type == TextEncodingDetector::Utf8) {
        codePage = CP_UTF8;
        // The byte-order mark has to be skipped, or it would be converted into a U+FEFF at the
        // start of the message.
        skip = detector.bomLength;
    } else if (type == TextEncodingDetector::Ascii) {
        codePage = CP_OEMCP;
    } else {
        return false;
    }
    const char* start = reinterpret_cast<const char*>(bytes.data()) + skip;
    const int count = static_cast<int>(read) - skip;
    // The first call only measures. Because the count is passed explicitly, the result includes no
    // terminator and fits the string exactly.
    const int needed = MultiByteToWideChar(codePage, 0, start, count, nullptr, 0);
    if (needed <= 0)
        return false;
    std::wstring converted(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(codePage, 0, start, count, &converted[0], needed);
    text = RcString(std::move(converted));
    return true;
}

// One argument for the command line, quoted by the rules the C runtime uses
// to split it: backslashes before the closing quote are doubled.
RcString QuoteArgument(const RcString& text) {
    RcString quoted(L'"');
    int backslashes = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t ch = text[i];
        if (ch == L'\\') {
            ++backslashes;
        } else {
            if (ch == L'"')
                quoted += RcString(L'\\', backslashes + 1);
            backslashes = 0;
        }
        quoted += ch;
    }
    // A path ending in a backslash, such as C:\dir\, gets a second one here. Otherwise the last
    // backslash would escape the closing quote and the argument would not end there.
    quoted += RcString(L'\\', backslashes);
    quoted += L'"';
    return quoted;
}

}  // namespace

PowerShellRunner::PowerShellRunner(const RcString& exePath) : exePath_(exePath) {}

RcString PowerShellRunner::FindPowerShell() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return RcString();
    RcString path(folder);
    if (!path.IsEmpty() && path[path.GetLength() - 1] != L'\\')
        path += L'\\';
    path += L"WindowsPowerShell\\v1.0\\powershell.exe";
    return FileUtil::PathExists(path) ? path : RcString();
}

RcString PowerShellRunner::BuildCommandLine(const RcString& scriptPath) {
    // The first word only fills the program's own argument slot; Run passes the full path of the
    // executable separately. The -File option has to stay last, because PowerShell takes what
    // follows it as the script and its arguments.
    return RcString(L"powershell.exe -NonInteractive -NoLogo -ExecutionPolicy Unrestricted -WindowStyle Hidden -File ") +
           QuoteArgument(scriptPath);
}

bool PowerShellRunner::RunScript(const RcString& script) {
    RcString path;
    MakeScratchFilePath(L"ps1", path, L"ps1");
    ScopedHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    bool written = false;
    if (!path.IsEmpty() && file) {
        // Windows PowerShell reads a script without a byte-order mark in the ANSI code page, which
        // would garble UTF-16 text.
        const wchar_t mark = 0xFEFF;
        DWORD count = 0;
        const DWORD bytes = static_cast<DWORD>(script.GetLength() * sizeof(wchar_t));
        // An empty script is valid: the file then holds just the mark. A short write counts as a
        // failure, so that a cut-off script is not run.
        written = WriteFile(file.Get(), &mark, sizeof(mark), &count, nullptr) && count == sizeof(mark) &&
                  (bytes == 0 || (WriteFile(file.Get(), script.GetString(), bytes, &count, nullptr) && count == bytes));
    }
    // The file was opened without sharing, so it must be closed before PowerShell can read it or
    // DeleteFileW can remove it.
    file.Reset();
    if (!written) {
        if (!path.IsEmpty())
            DeleteFileW(path);
        errorText_ = RcString(L"Unable to save script file ") + path;
        return false;
    }
    const bool ok = Run(path);
    DeleteFileW(path);  // also when the program could not be started
    return ok;
}

bool PowerShellRunner::Run(const RcString& scriptPath) {
    if (exePath_.IsEmpty()) {
        errorText_ = RcString(L"Unable to find file ") + exePath_;
        return false;
    }
    // Cleared first, so that text from an earlier run is not reported as the output of this one.
    errorText_ = RcString();
    RcString outPath;
    MakeScratchFilePath(L"ps1", outPath, L"txt");

    // The error stream goes to outPath through the child's standard error
    // handle: no shell redirection is parsed from the command line.
    ScopedHandle errorOut = outPath.IsEmpty() ? ScopedHandle()
                                              : OpenInheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    // Reading from NUL gives end of file at once, so a script that reads its standard input does
    // not wait for a user who sees no window.
    ScopedHandle nothingIn = OpenInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    ScopedHandle nothingOut = OpenInheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nothingIn.Get();
    startup.hStdOutput = nothingOut.Get();
    // Without a capture file the script still runs and its error output is discarded; a non-zero
    // exit code then yields the general message at the end.
    startup.hStdError = errorOut ? errorOut.Get() : nothingOut.Get();
    PROCESS_INFORMATION info = {};
    RcString commandLine = BuildCommandLine(scriptPath);
    // CreateProcessW may write into the command line, so it gets a modifiable copy; the + 1 takes
    // the terminator along.
    std::vector<wchar_t> buffer(commandLine.GetString(), commandLine.GetString() + commandLine.GetLength() + 1);
    const BOOL started = CreateProcessW(exePath_, buffer.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &info);
    // The child has its own copies by now, so the parent's handles are not needed during the wait.
    errorOut.Reset();
    nothingIn.Reset();
    nothingOut.Reset();
    if (!started) {
        if (!outPath.IsEmpty())
            DeleteFileW(outPath);
        errorText_ = RcString(L"Unable to create process: ") + exePath_;
        return false;
    }
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    WaitForSingleObject(process.Get(), INFINITE);

    if (!outPath.IsEmpty())
        ReadErrorOutput(outPath, errorText_);
    // Deletion is shared, so this succeeds even while the console helper
    // still holds its inherited copy; the file goes when that one closes.
    if (!outPath.IsEmpty())
        DeleteFileW(outPath);
    DeleteFileW(scriptPath);

    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.Get(), &exitCode)) {
        errorText_ = L"Unable to retrieve exit code from process.";
        return false;
    }
    if (exitCode == 0)
        return true;
    // The script's own words take precedence; this text is used only when nothing could be read.
    if (errorText_.IsEmpty())
        errorText_ = RcString(L"Unable to retrieve PowerShell output from file: ") + outPath;
    return false;
}

RcString QuotePowerShellLiteral(const RcString& text) {
    RcString quoted(L'\'');
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t ch = text[i];
        // PowerShell ends a single-quoted literal at any of these quotes.
        if (ch == L'\'' || ch == 0x2018 || ch == 0x2019 || ch == 0x201A || ch == 0x201B)
            quoted += ch;
        quoted += ch;
    }
    quoted += L'\'';
    return quoted;
}

bool MakeScratchFilePath(const wchar_t* prefix, RcString& path, const wchar_t* extension) {
    const std::wstring made = MakeTempFilePath(prefix ? prefix : L"", extension ? extension : L"");
    path = RcString(made);
    if (made.empty())
        return false;
    // Only the name is wanted: the callers create the file themselves with their own access and
    // sharing.
    DeleteFileW(made.c_str());
    return true;
}
