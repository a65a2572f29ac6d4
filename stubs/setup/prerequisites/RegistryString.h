#pragma once
#include "platform/core/RcString.h"
#include <windows.h>

// Reads a string value of an open key: a size query first, then the value;
// the text ends at its first NUL and the value type is not checked. Returns 0
// on success; otherwise non-zero and the out text is left as it was.
int QueryRegistryString(HKEY key, const wchar_t* valueName, RcString& text);
