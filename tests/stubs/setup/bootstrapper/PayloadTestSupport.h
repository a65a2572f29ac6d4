#pragma once
// Helpers of the payload tests: fixtures built at build time by
// tools/payload/write_payload.py, and a progress object that records calls.
#include "stubs/setup/bootstrapper/ExtractionInterfaces.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The Windows path of fixture name (without ".exe") in the build folder.
std::wstring PayloadFixture(const std::wstring& name);
// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::wstring& path);
// The bytes write_payload.py stores for a "size" entry.
std::vector<uint8_t> PatternBytes(size_t size);

// Records the calls an extraction makes, one line each ("Begin 300",
// "ReportFile C:\x 7", "Update 65536" ...). Cancels once cancelAfterUpdates
// updates were seen (0: never); answers the disk-space question with spaceAnswer.
class RecordingProgress : public IByteProgress, public IDiskSpaceCheck {
public:
    void Begin(uint64_t total) override;
    void SetCancelAllowed(bool) override {}
    void Signal() override;
    void Finish() override { Add("Finish"); }
    void SetSignalEvent(HANDLE event) override { event_ = event; }
    void ReportFile(const wchar_t* name, uint64_t group) override;
    void SetOverrideText(const wchar_t*) override {}
    void BeginItem(uint64_t size) override;
    bool Update(uint64_t done) override;
    bool IsCancelled() override;
    bool CheckSpace(const wchar_t* folder, uint64_t bytes) override;

    std::vector<std::string> Calls();
    // Calls whose line starts with prefix.
    std::vector<std::string> CallsStartingWith(const std::string& prefix);
    DWORD WorkerThreadOf(const std::string& prefix);

    int cancelAfterUpdates = 0;
    bool spaceAnswer = false;

private:
    void Add(const std::string& line);

    std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<DWORD> threads_;
    HANDLE event_ = nullptr;
    std::atomic<int> updates_{0};
};
