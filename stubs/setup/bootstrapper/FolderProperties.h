#pragma once
// The folder properties that settings texts may name in square brackets
// ("[ProgramFilesFolder]"), resolved with system calls before Windows
// Installer is involved.
#include "platform/core/RcString.h"

// Replaces name by the folder's path, which ends in a backslash, and returns
// true. Returns false and leaves name alone when name (compared exactly) is
// no known folder property or the folder cannot be found. use64Bit chooses
// the 64-bit system folder for "SystemFolder".
bool ResolveFolderProperty(RcString& name, bool use64Bit);
