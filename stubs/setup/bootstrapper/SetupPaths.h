#pragma once
// The process-wide paths of the setup run. All start empty; the setup run
// fills them on the main thread before other threads read them.
#include "platform/core/RcString.h"

// The setup folder, with its trailing backslash: the folder of the setup that
// started this temporary copy when the run set one, otherwise the folder of
// the running executable (taken on first use and kept). Empty only when the
// executable's path cannot be read.
RcString GetSetupFolder();
void SetSetupFolder(const RcString& folder);

// What a resumed run after a reboot starts: the setup's path and its rebuilt
// command line.
RcString GetResumeSetupPath();
void SetResumeSetupPath(const RcString& path);
RcString GetResumeCommandLine();
void SetResumeCommandLine(const RcString& commandLine);
