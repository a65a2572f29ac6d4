#pragma once
// Runs PowerShell scripts without a visible window and keeps their error
// output. The script runs with -File, so no path is ever parsed as part of a
// command; scripts put their own paths in single-quoted literals
// (QuotePowerShellLiteral).
#include "platform/core/RcString.h"
#include <windows.h>

class PowerShellRunner {
public:
    // exePath: the full path of powershell.exe, empty when there is none.
    explicit PowerShellRunner(const RcString& exePath = RcString());
    ~PowerShellRunner() = default;
    PowerShellRunner(const PowerShellRunner&) = delete;
    PowerShellRunner& operator=(const PowerShellRunner&) = delete;

    // The System folder's "WindowsPowerShell\v1.0\powershell.exe" when that
    // file exists, else empty.
    static RcString FindPowerShell();

    // Writes script (UTF-16LE with a byte-order mark) to a scratch ".ps1"
    // file and runs it with Run. False with errorText "Unable to save script
    // file <path>" when the file cannot be written.
    bool RunScript(const RcString& script);
    // Runs the script file and waits for it without a time-out; the script
    // file and the error-output file are deleted afterwards. True when the
    // exit code is 0. Otherwise errorText holds the script's error output, or:
    // "Unable to find file <exePath>" (no program), "Unable to create process:
    // <exePath>", "Unable to retrieve exit code from process." or "Unable to
    // retrieve PowerShell output from file: <output path>" (non-zero exit
    // code, no error output).
    bool Run(const RcString& scriptPath);

    // The command line Run starts (without the error redirection, which is a
    // handle of the child).
    static RcString BuildCommandLine(const RcString& scriptPath);

    const RcString& GetExePath() const { return exePath_; }
    void SetExePath(const RcString& path) { exePath_ = path; }
    const RcString& GetErrorText() const { return errorText_; }

private:
    RcString exePath_;
    RcString errorText_;
};

// text as a PowerShell single-quoted literal: enclosed in ' with every ' (and
// the typographic single quotes PowerShell also ends literals at) doubled.
// Nothing inside such a literal is expanded ("$", backtick).
RcString QuotePowerShellLiteral(const RcString& text);

// A unique path in the temporary folder: prefix, hexadecimal digits and
// extension (without the dot). The file made to reserve the name is deleted
// again at once. False (path empty) when no name could be made.
bool MakeScratchFilePath(const wchar_t* prefix, RcString& path, const wchar_t* extension);
