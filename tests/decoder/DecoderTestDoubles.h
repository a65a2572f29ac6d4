/*
 * Implements the callback interfaces that a test hands to the decoder, and keeps what was passed
 * in public fields for checking afterwards. The progress and space-check objects record their
 * arguments and give answers fixed by their constructors, while the filter really changes the
 * buffer. Nothing here is locked, so the fields are meant to be read once the extraction has
 * returned.
 */
#pragma once
// Recording stand-ins for the setup's progress, space-check and head-filter
// objects.
#include "stubs/setup/bootstrapper/ExtractionInterfaces.h"
#include <cstdint>
#include <string>
#include <vector>

// Records every call; answers IsCancelled with true from call number
// cancelAtCall on (0: never).
class RecordingProgress : public IByteProgress {
public:
    explicit RecordingProgress(int cancelAtCall = 0) : cancelAtCall_(cancelAtCall) {}
    virtual ~RecordingProgress() = default;

    void Begin(uint64_t) override { ++otherCalls; }
    void SetCancelAllowed(bool) override { ++otherCalls; }
    void Signal() override { ++otherCalls; }
    void Finish() override { ++otherCalls; }
    void SetSignalEvent(HANDLE) override { ++otherCalls; }
    void ReportFile(const wchar_t* name, uint64_t size) override {
        // A null name is recorded as an empty string, which keeps files and fileSizes the same
        // length.
        files.push_back(name ? name : L"");
        fileSizes.push_back(size);
    }
    void SetOverrideText(const wchar_t*) override { ++otherCalls; }
    void BeginItem(uint64_t size) override { items.push_back(size); }
    bool Update(uint64_t done) override {
        updates.push_back(done);
        // False lets the extraction go on; derived classes override this to ask for a cancel.
        return false;
    }
    bool IsCancelled() override {
        ++cancelQueries;
        // With cancelAtCall 3, the first two questions get false, the third and later ones true.
        return cancelAtCall_ > 0 && cancelQueries >= cancelAtCall_;
    }

    std::vector<uint64_t> items;
    std::vector<uint64_t> updates;
    std::vector<std::wstring> files;
    std::vector<uint64_t> fileSizes;
    int cancelQueries = 0;
    int otherCalls = 0;

private:
    int cancelAtCall_;
};

class AnsweringSpaceCheck : public IDiskSpaceCheck {
public:
    explicit AnsweringSpaceCheck(bool answer) : answer_(answer) {}
    virtual ~AnsweringSpaceCheck() = default;
    bool CheckSpace(const wchar_t* folder, uint64_t bytes) override {
        folders.push_back(folder ? folder : L"");
        sizes.push_back(bytes);
        return answer_;
    }
    std::vector<std::wstring> folders;
    std::vector<uint64_t> sizes;

private:
    bool answer_;
};

// Complements the bytes at stream positions below 512: the inverse of the
// way an inverted payload entry is stored.
class HeadInversionFilter : public IByteFilter {
public:
    virtual ~HeadInversionFilter() = default;
    void Filter(uint8_t* buffer, uint32_t length) override {
        // The position carries over between calls and stops at 512. A call of 100 bytes at
        // position 500 changes the first 12 and leaves the other 88 as they are.
        for (uint32_t i = 0; i < length && position_ < kLimit; ++i, ++position_)
            buffer[i] = static_cast<uint8_t>(~buffer[i]);
        // Counts calls that changed nothing too, so a test can tell that the filter was used past
        // the head.
        ++filterCalls;
    }
    void SetPosition(uint32_t position) override { position_ = position; }
    void ResetPosition() override { position_ = 0; }

    static constexpr uint32_t kLimit = 512;
    int filterCalls = 0;

private:
    uint32_t position_ = 0;
};
