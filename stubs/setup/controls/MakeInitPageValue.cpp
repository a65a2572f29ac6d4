/*
 * Prefixes a page name: "Setup" becomes "Init_Setup", an empty name just "Init_".
 */
#include "stubs/setup/controls/MakeInitPageValue.h"

std::wstring MakeInitPageValue(const std::wstring& page) { return L"Init_" + page; }
