#pragma once
// The thread routine that ends a tab host's page change.
#include <windows.h>

// argument: the TabControl. Runs TabControl::FinishPageSwitch with COM
// initialised for the thread; exceptions are presented without an owner.
// Always 0.
DWORD WINAPI TabPageSwitchThread(void* argument);
