#pragma once
// Turns a member name into a path relative to the target folder.
#include <string>

// Converts name into relative: "/" becomes "\", empty and "." parts are
// dropped, and a trailing separator goes. relative may come out empty (a
// folder entry such as "./"), which names the target folder itself.
// Returns false for a name that could reach outside the target or that no
// Windows file may carry: a leading separator (absolute or UNC path), any ":"
// (drive letter, stream name), a ".." part or any other part made only of
// dots and spaces, control characters or one of <>"|?*, and device names
// (CON, NUL, COM1, LPT1, ... also with an extension).
bool ToMemberPath(const std::wstring& name, std::wstring& relative);
