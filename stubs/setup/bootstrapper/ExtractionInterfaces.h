#pragma once
// The interfaces that extraction reports through. The setup implements them
// and the decoder library calls them across its module boundary, so each is a
// plain abstract class: the slot order below is the binary contract, members
// use the compiler's default member calling convention (thiscall, the same in
// GCC and MSVC), and there is no virtual destructor (the two compilers lay out
// destructor slots differently). Whoever makes an object owns and destroys
// it. Callers take a null pointer as "not wanted" and check it before each call.
#include <windows.h>
#include <cstdint>

// Byte-level progress of an extraction. Calls come from one thread at a time,
// usually a worker thread that is not the one showing the progress.
class IByteProgress {
public:
    // The work will write total bytes; the counters restart.
    virtual void Begin(uint64_t total) = 0;
    // Whether the viewer may offer a Cancel command.
    virtual void SetCancelAllowed(bool allowed) = 0;
    // Makes the viewer ready and sets the event stored by SetSignalEvent, at
    // once or when its window is shown; the worker waits for that event.
    virtual void Signal() = 0;
    // The work is over from the caller's side.
    virtual void Finish() = 0;
    // Stores the auto-reset event that Signal sets.
    virtual void SetSignalEvent(HANDLE event) = 0;
    // A file or an archive is being written; name may be null. The setup's
    // payload extraction passes the entry's group as size; it also closes the
    // current item, so a decoder reports its archive as one item.
    virtual void ReportFile(const wchar_t* name, uint64_t size) = 0;
    // A fixed text to show instead of the per-file text.
    virtual void SetOverrideText(const wchar_t* text) = 0;
    // A new item of size bytes starts; the previous item counts as done.
    virtual void BeginItem(uint64_t size) = 0;
    // doneInItem bytes of the current item are written (never fewer than in
    // the previous call for the same item). Returns IsCancelled().
    virtual bool Update(uint64_t doneInItem) = 0;
    // True once the viewer asked to stop.
    virtual bool IsCancelled() = 0;

protected:
    ~IByteProgress() = default;
};

// The question whether a number of bytes fits in a folder, asked before an
// extraction writes and only after the caller found that they do not fit.
class IDiskSpaceCheck {
public:
    // True when the space is there now (the user freed some when asked) or the
    // user chose to go on; false gives the extraction up.
    virtual bool CheckSpace(const wchar_t* folder, uint64_t bytes) = 0;

protected:
    ~IDiskSpaceCheck() = default;
};

// Restores bytes that are stored altered (the inverted head of a payload
// entry). The filter follows the stream position of the data: a reader that
// moves within the stream sets the position of each buffer before filtering it.
class IByteFilter {
public:
    // Restores length bytes in place and advances the position past them.
    virtual void Filter(uint8_t* buffer, uint32_t length) = 0;
    // The stream position of the next buffer.
    virtual void SetPosition(uint32_t position) = 0;
    // Back to the start of the stream.
    virtual void ResetPosition() = 0;

protected:
    ~IByteFilter() = default;
};
