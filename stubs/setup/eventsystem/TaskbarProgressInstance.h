#pragma once
// The process-wide taskbar progress that the progress mapping handlers share.
class TaskbarProgress;

// The instance, created on first use (no window, not disabled) and kept until
// ReleaseTaskbarProgress. Create it on a thread with COM initialised (the UI
// thread), or it has no taskbar interface and does nothing.
TaskbarProgress& GetTaskbarProgress();
// Destroys the instance (which clears the button's progress while active);
// the next GetTaskbarProgress creates a new one. Only when no progress event
// runs any more: the UI's end, or a test.
void ReleaseTaskbarProgress();
