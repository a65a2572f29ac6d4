#pragma once
// The text-style prefix at the head of a control text: "{\Name}" or
// "{&Name}".
#include <string>

// False when the text does not begin with "{". Otherwise true; when the
// second character is "\" or "&" and a "}" follows, style becomes the
// characters up to that "}" if they form an installer identifier (else
// empty), and, with a style found, rest becomes the text after the "}".
// style and rest are left alone where nothing is found.
bool SplitStylePrefix(const std::wstring& text, std::wstring& style, std::wstring& rest);
