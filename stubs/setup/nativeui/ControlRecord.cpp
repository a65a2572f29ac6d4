/*
 * Cuts a Help text at its first bar; without one, find returns npos and substr keeps the whole
 * text.
 */
#include "stubs/setup/nativeui/ControlRecord.h"

std::wstring TooltipOfHelp(const std::wstring& help) { return help.substr(0, help.find(L'|')); }
