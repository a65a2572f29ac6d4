#pragma once
// The language test of a prerequisite: whether the system's default
// language is one of a list of decimal language ids, each followed by ';'.
#include "platform/core/RcString.h"
#include <windows.h>

// True when list is empty or one of its entries (the texts before each ';',
// read as decimal numbers, compared as 16-bit values) equals language. Text
// after the last ';' is not read.
bool IsLanguageListed(const RcString& list, LANGID language);

// IsLanguageListed with the system's default language, which is logged
// ("SystemDefault LangID=") when logging is on and the list is not empty.
bool IsSystemLanguageListed(const RcString& list);
