#pragma once
// The installer's names of streams inside a database or transform file.
#include <string>

// The storage name of a table's stream (table true: marker 0x4840 first) or
// of another stream (a Binary row's "Binary.Name"). Characters of
// [0-9A-Za-z._] are packed two to a character, others are kept; table names
// are cut to the storage's 31 characters.
std::wstring EncodeMsiStreamName(const std::wstring& name, bool table);
