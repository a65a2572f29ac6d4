#pragma once
// Makes sure the installer has computed its costs before a control shows
// them (the volume cost list, the selection trees).
#include <string>

class EventDispatcher;
class MsiDbSupport;

// Nothing when the property CostingComplete is exactly "1" (or without
// database support or dispatcher). Otherwise publishes, in this order:
// 5047 with Value 1 (files-in-use requests answered Ignore without asking),
// DoAction "InstallValidate" (the installer completes the costing), 5047
// with Value 0, and 5059 (disk-space tracking checks again).
//
// Synchronous. The DoAction waits for the installer thread, which may send
// to windows of the calling thread meanwhile: when the calling thread owns
// windows, the publications run on a worker thread while the caller waits
// serving sent messages. An exception of a publication reaches the caller.
void EnsureCosting(MsiDbSupport* db, EventDispatcher* dispatcher);

// True when the calling thread owns at least one top-level window.
bool CallingThreadOwnsWindows();
