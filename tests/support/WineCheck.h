#pragma once
// Tests that meet a measured Wine difference tell Wine from Windows.

// True when the program runs under Wine (ntdll exports wine_get_version).
bool RunningUnderWine();
