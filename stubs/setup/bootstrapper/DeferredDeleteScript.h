#pragma once
// Deletes a file or folder after the process has ended: on destruction a
// small batch script is written to the temporary folder and started hidden.
// It clears the read-only attribute, deletes the target (waiting and
// retrying while it is in use, a bounded number of times) and then itself.
#include "platform/core/RcString.h"

#include <cstdint>
#include <string>

class DeferredDeleteScript {
public:
    // Starts the written script; the real one goes through the shell
    // (elevated with "runas"). Tests swap it.
    using Launcher = void (*)(const std::wstring& script, const std::wstring& workingFolder, bool elevate);
    static Launcher& GetLauncher();
    static void ShellLaunch(const std::wstring& script, const std::wstring& workingFolder, bool elevate);
    // The short form of an existing path (GetShortPathNameW); empty on failure.
    using ShortPathFunction = std::wstring (*)(const std::wstring& path);
    static ShortPathFunction& GetShortPathFunction();
    // Deletes a path at the next restart (MoveFileExW with
    // MOVEFILE_DELAY_UNTIL_REBOOT); tests swap it.
    using RebootDeleter = bool (*)(const std::wstring& path);
    static RebootDeleter& GetRebootDeleter();

    // Attempts made without a retry count, one second apart (an hour in all).
    static constexpr uint32_t kUnboundedAttempts = 3600;

    DeferredDeleteScript() = default;
    // Writes and starts the script when a path is set.
    ~DeferredDeleteScript();
    DeferredDeleteScript(const DeferredDeleteScript&) = delete;
    DeferredDeleteScript& operator=(const DeferredDeleteScript&) = delete;

    // The target. Empty clears it (and the retry count). Otherwise its short
    // form is taken; when the target does not exist nothing changes. A target
    // whose short form cannot be written in the console code page unchanged
    // (short names turned off) is deleted at the next restart instead.
    void SetPath(const RcString& path);
    // The target goes to the restart-time deletion, not to a script.
    bool IsDeletedAtRestart() const { return atRestart_; }
    void SetElevate(bool elevate) { elevate_ = elevate; }
    void SetFolder(bool folder) { folder_ = folder; }
    // 0: retry once a second (kUnboundedAttempts); n: at most n retries
    // after the first attempt, 5 seconds apart.
    void SetRetryCount(uint32_t count) { retryCount_ = count; }

    const std::string& GetShortPath() const { return shortPath_; }
    const RcString& GetLongPath() const { return longPath_; }

    // The script text, lines joined by CR LF: target and script are in the
    // console code page; every '%' in them is doubled so cmd keeps it.
    static std::string BuildScript(const std::string& target, const std::string& script, bool folder,
                                   uint32_t retryCount, const std::string& systemFolder);
    // path in the console code page; false when a character would change.
    static bool ToConsoleText(const std::wstring& path, std::string& text);

private:
    void WriteAndStart();

    std::string shortPath_;
    RcString longPath_;
    bool atRestart_ = false;
    bool elevate_ = false;
    bool folder_ = false;
    uint32_t retryCount_ = 0;
};
