#pragma once
// Expansion of the references that settings texts may hold: "[Folder]"
// folder properties, "%NAME%" environment variables and "!ROOT\Key\Value!"
// registry values.
#include "platform/core/RcString.h"
#include <windows.h>

// The text with every reference replaced, scanning left to right; references
// do not nest and replacements are not scanned again. A folder property that
// cannot be resolved stays as written, an unset variable or unreadable
// registry value becomes empty, and an unclosed reference is copied with
// the rest of the text unchanged. use64Bit chooses the 64-bit system folder
// and the 64-bit registry view. Never fails.
RcString ResolveFormatted(const RcString& text, bool use64Bit);

// True when text equals, exactly, the literal converted from the thread's
// ANSI code page.
bool EqualsText(const RcString& text, const char* literal);
// True when text equals, exactly, string resource id of the current resource
// module (false when there is no such resource).
bool EqualsText(const RcString& text, UINT resourceId);
