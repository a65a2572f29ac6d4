#pragma once
// The registry lookups of the prerequisite search on "ROOT\sub\key" paths
// (root names as GetRegistryRoot reads them). None throws; a key or value
// that cannot be read is simply not found.
#include "platform/core/RcString.h"
#include <windows.h>
#include <vector>

// How keys are opened: for reading, in the 64-bit view when asked (and, unless
// always64, only on a 64-bit system: older systems refuse the flag).
struct RegistryView {
    bool use64Bit = false;
    bool always64 = false;
};

// True when the key of path opens.
bool RegistryKeyExists(const RcString& path, RegistryView view);
// Appends the names of the subkeys of path's key (up to 260 characters each).
void AppendSubkeyNames(const RcString& path, RegistryView view, std::vector<RcString>& names);
// Appends the names of the values of path's key.
void AppendValueNames(const RcString& path, RegistryView view, std::vector<RcString>& names);

// The value paths: the last part is the value name, the rest the key (the
// root key itself for "ROOT\value").
// True when the value can be queried.
bool RegistryValueExists(const RcString& path, RegistryView view);
// Any type as text up to its first NUL (a missing terminator is allowed).
bool ReadValueRaw(const RcString& path, RegistryView view, RcString& text);
// By type: strings, expandable strings and multi-strings without trailing
// NULs, 32-bit numbers as unsigned decimal; false for other types.
bool ReadValueTyped(const RcString& path, RegistryView view, RcString& text);
