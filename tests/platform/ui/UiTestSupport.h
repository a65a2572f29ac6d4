#pragma once
// Helpers of the window-layer tests: work on a second thread while this one
// serves its windows, and an empty queue to start from.
#include <windows.h>
#include <functional>

// Runs work on a new thread while the calling thread handles the messages
// sent to its windows (WaitServingMessages). False when it took longer than
// timeout (it is still waited for) or no thread could be made.
bool WhileServing(const std::function<void()>& work, DWORD timeout = 10000);

// Removes every message waiting for the calling thread (left by earlier tests).
void DrainQueue();
