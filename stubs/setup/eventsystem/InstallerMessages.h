#pragma once
// Parsers for the texts of installer messages as the external UI handler
// receives them, and the names of the process's kernel objects. The parsers
// do no I/O and never throw (except std::bad_alloc).
#include <cstdint>
#include <string>

// The current process id in decimal followed by suffix ("1234_mdl_evt").
std::wstring MakeProcessName(const std::wstring& suffix);
// "Action 10:21:33: InstallFiles. Copying new files" -> name "InstallFiles",
// description "Copying new files". False (outputs unchanged) without the
// three spaces the form needs.
bool ParseActionStart(const std::wstring& text, std::wstring& name, std::wstring& description);
// "1: 2 2: 1500 3: 0 4: 0 " -> 2, 1500, 0, 0. The fields start as 4, 0, 0, 0.
// False for a colon first or a field label outside 1-4. A label without a
// value ("4: " of a record whose last field is empty) gives that field 0.
bool ParseProgressFields(const std::wstring& text, int32_t fields[4]);
// "1: 0 2: 1033 3: 1252 " -> 0, 1033, 1252; "1: 1 2: <caption>" and
// "Message type: 1, Argument: <caption>" -> 1 and the caption. False for a
// value whose label is not 1-3.
bool ParseCommonData(const std::wstring& text, int32_t fields[3], std::wstring& caption);
