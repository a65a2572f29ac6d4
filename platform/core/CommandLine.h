#pragma once
// Reading and writing command lines in the msiexec.exe manner: blanks
// separate, a double-quoted part (NAME="VALUE" or "C:\a b") is one argument,
// and "" inside quotes stands for one double quote.
#include "platform/core/RcString.h"
#include <deque>
#include <string>
#include <vector>

// Appends the arguments of text to args. Only " " counts as a blank. A quoted
// part keeps what stands before its opening quote (NAME=) and loses its
// quotes; "" inside it becomes one quote. Returns false at a quote that is
// never closed or a closing quote followed by anything but a blank or the
// end; the arguments read before the faulty one stay in args.
bool TokenizeCommandLine(const std::wstring& text, std::deque<std::wstring>& args);

// TokenizeCommandLine, then every argument ending in two backslashes loses
// one (the form JoinMsiArguments writes for a quoted trailing backslash).
bool SplitCommandLine(const std::wstring& text, std::deque<std::wstring>& args);

// Joins with one blank, stopping at the first empty argument. An argument
// with a blank that neither begins nor ends with a double quote is put
// between quotes, with its inner quotes doubled so that it tokenizes back to
// itself; others are taken as they are.
std::wstring JoinArguments(const std::vector<std::wstring>& args);

// Like JoinArguments, but a NAME=VALUE whose name has no blank and whose value
// is empty or holds a blank or a quote is written NAME="VALUE" with inner
// quotes doubled; another quoted argument that ends with a backslash gets one
// more backslash before the closing quote.
std::wstring JoinMsiArguments(const std::vector<std::wstring>& args);

// Appends the arguments of text to args: blanks separate, a double-quoted part
// is one argument without its quotes (no escapes; the next argument may start
// right behind the closing quote), an unclosed quote runs to the end. A
// leading blank gives an empty first argument.
void SplitQuotedArgs(const RcString& text, std::vector<RcString>& args);

// Reads the next token at cursor into token and moves cursor past it and past
// the one character that ended it. Characters up to code 32 before the token
// are skipped. A token in double quotes runs to the closing quote (a doubled
// quote stays in the token as it is); otherwise to a blank. Any character of
// delimiters (optional, NUL-terminated) also ends a token, inside quotes too
// unless a quote follows it. Returns false for a null cursor or when no token
// is left.
bool NextToken(const wchar_t*& cursor, RcString& token, const wchar_t* delimiters = nullptr);
