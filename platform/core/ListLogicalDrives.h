#pragma once
// The drive roots of the system.
#include <string>
#include <vector>

// drives is cleared, then holds the root of every logical drive ("C:\") in
// the system's order. True when at least one root was listed.
bool ListLogicalDrives(std::vector<std::wstring>& drives);
