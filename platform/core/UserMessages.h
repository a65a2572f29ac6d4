#pragma once
// Messages for the user and the setup's string resources. Messages respect the
// UI level: while the setup's UI is not shown they go only to the setup log
// (when logging is on) and the debugger output. Nothing here throws; a box
// that cannot be shown is not shown. The boxes go through UserMessageSeams.
#include "platform/core/RcString.h"
#include <windows.h>
#include <cstdint>

// The process-wide UI-shown flag: false at start; the setup run sets it to the
// opposite of its quiet-UI setting.
bool IsUiShown();
void SetUiShown(bool shown);

// Logs text (when logging is on); then, without UI, sends it to the debugger
// output; with UI, shows an error box (OK, system's default caption, topmost
// when asked) owned by the calling thread's active window or, failing that,
// the foreground window, which is brought to the front after the box closes.
void ShowErrorMessage(const wchar_t* text, bool topmost);

// The free-space question: false at once without UI; otherwise asks with
// string IDS_NOT_ENOUGH_SPACE (Retry/Cancel, owned as ShowErrorMessage's box)
// until Cancel (false) or a Retry after which HasFreeSpace holds (true).
bool PromptForFreeSpace(const wchar_t* folder, uint64_t requiredBytes);

// True when the volume of path has strictly more than requiredBytes free for
// the caller. A folder that does not exist yet is measured at its nearest
// existing ancestor (never above the drive root or the UNC share). A null
// path, a path of 508 characters or more, or an unreadable volume: false.
bool HasFreeSpace(const wchar_t* path, uint64_t requiredBytes);

// String resource id of the current resource module (GetResourceModule), cut
// at 1299 characters; empty when it does not exist.
RcString LoadSetupString(UINT id);
// A copy of LoadSetupString(id).
RcString GetSetupString(UINT id);
// String resource id used as a printf-style format (Printf.h) with the
// arguments; empty when the string does not exist.
RcString FormatResourceString(UINT id, ...);
