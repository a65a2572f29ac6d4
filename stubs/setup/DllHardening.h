#pragma once

// Restricts the DLL search before anything else loads: safe search mode, no
// current folder, System32 only, and the program's system libraries preloaded
// from System32 so that later loads by bare name resolve to those copies.
// Never fails: functions or libraries the system lacks are skipped.
void HardenDllSearch();

// The file names that HardenDllSearch preloads, in load order (null-ended).
const wchar_t* const* GetPreloadLibraryNames();
