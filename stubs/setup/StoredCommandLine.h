#pragma once
#include "platform/core/RcString.h"

// When the command line is exactly "/cmdloc" followed by a registry value path
// (root\key\value), takes the stored command line from that value, deletes the
// value (and the key when it is left without values) and returns true; the
// out text then holds the stored text, empty when the value could not be read.
// Returns false, leaving the out text untouched, for any other command line or
// when the key cannot be opened.
bool ReadStoredCommandLine(const RcString& commandLine, RcString& storedText);
