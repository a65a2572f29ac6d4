#pragma once
// One decoded file on its way to disk. The data goes to a temporary file
// beside the target, which replaces the target only once the member checked
// out, so a failed or cancelled member neither leaves a partial file behind
// nor destroys a file that was there before.
#include "platform/core/Holders.h"
#include <cstdint>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file for target (a full path whose folder
    // exists). False, with the last error set, when it cannot be created.
    bool Create(const std::wstring& target);
    // Appends length bytes. False on a failed or short write.
    bool Write(const uint8_t* data, uint32_t length);
    // Sets the modification time (a FILETIME value; 0 leaves it) and closes
    // the file; the temporary file stays. A file may be closed on one thread
    // and moved into place later on another.
    void Close(uint64_t modifiedTime);
    // Moves the closed temporary file over the target. False when that
    // fails; the temporary file is then removed.
    bool MoveIntoPlace();
    // Closes and removes the temporary file (also done by the destructor
    // when MoveIntoPlace did not succeed).
    void Discard();

private:
    ScopedHandle file_;
    std::wstring target_;
    std::wstring temporary_;
};
