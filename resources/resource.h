#pragma once
// Resource ids of setup.exe.
#define IDS_UNHANDLED_PROBLEM 65001
