#pragma once
#include <windows.h>

// True when the process token's user is the local system account (S-1-5-18).
// False also when the token cannot be read.
bool IsLocalSystemAccount();
