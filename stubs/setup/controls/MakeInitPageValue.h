#pragma once
// The value a tab host's property holds while a page is being entered.
#include <string>

// "Init_" followed by the page name.
std::wstring MakeInitPageValue(const std::wstring& page);
