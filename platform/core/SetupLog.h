#pragma once
// The setup's plain-text log: a UTF-16 little-endian file with a byte-order
// mark, opened on the first entry. Its content: the banner, one
// operating-system line and an empty line, then one line per entry
// ("YYYY-MM-DD hh-mm-ss-" followed by the text). A run that appends to an
// existing file writes banner and operating-system line again where it starts.
//
// The process has one log (SetupLog::Instance); tests make their own objects.
// Nothing here throws: a file that cannot be opened or written loses the
// entry silently and the next entry tries to open it again.
#include "platform/core/Holders.h"
#include "platform/core/RcString.h"
#include <windows.h>

class SetupLog {
public:
    // Where the entry time stamps come from (local time).
    using LocalTimeSource = void(WINAPI*)(LPSYSTEMTIME);

    explicit SetupLog(LocalTimeSource clock = ::GetLocalTime);
    ~SetupLog();  // closes the file
    SetupLog(const SetupLog&) = delete;
    SetupLog& operator=(const SetupLog&) = delete;

    // The process-wide log, constructed before the program entry.
    static SetupLog& Instance();

    // Appends one entry; opens the file first when it is not open. Safe from
    // any thread: entries are serialised and each is written whole. Does not
    // test the logging flag: callers do (see IsLoggingOn).
    void Write(const wchar_t* text);

    // Opens the file when it is not open yet: the path set, or else the
    // executable's path (or "Logger" when it cannot be read) with its text
    // after the last "." (unless that dot is the first character) replaced by
    // "log". A new file gets the byte-order mark, an existing one is appended
    // to; then banner and operating-system line are written.
    void Open();

    // The file path; a new path is taken only while the file is not open.
    void SetPath(const RcString& path);
    RcString GetPath() const;
    // The text written right after opening (the first line(s) of a run).
    void SetBanner(const RcString& banner);
    RcString GetBanner() const;

    bool IsOpen() const;
    // Closes the file; the next entry opens it again (and writes a new banner).
    void Close();

    // The path that Open uses when none is set: executable path (or "Logger")
    // with the extension rule above. Exposed for the setup's own messages.
    static RcString MakeDefaultPath(const RcString& executablePath);

private:
    void OpenLocked();
    bool WriteChars(const wchar_t* text, size_t count);

    mutable CRITICAL_SECTION lock_;
    LocalTimeSource clock_;
    RcString path_;
    RcString banner_;
    ScopedHandle file_;
};

// The process-wide logging flag, off at start; the setup turns it on for
// "/exelog". Every writer of the process-wide log tests it first.
bool IsLoggingOn();
void SetLoggingOn(bool on);

// Writes text to the process-wide log when logging is on.
void LogIfOn(const wchar_t* text);
