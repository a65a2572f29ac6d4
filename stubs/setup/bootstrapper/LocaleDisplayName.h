#pragma once
// How a UI language is named in logs and lists.
#include "platform/core/RcString.h"
#include <windows.h>

// "<id>-<name>": the identifier in decimal and the system's localized name of
// the language; the name part is empty when the system has none.
RcString GetLocaleDisplayName(LANGID language);
