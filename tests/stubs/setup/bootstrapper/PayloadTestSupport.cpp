/*
 * Supplies fixture paths, file contents, the expected byte pattern and a progress object that logs
 * its calls. The log is shared between the test's thread and a worker, so a mutex guards it.
 */
#include "tests/stubs/setup/bootstrapper/PayloadTestSupport.h"

#include "platform/core/Holders.h"
#include "tests/support/TestPaths.h"

std::wstring PayloadFixture(const std::wstring& name) { return BuildFile(L"fixtures\\payload\\" + name + L".exe"); }

std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file.Get(), &size)) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file skips ReadFile and gives the same empty result as a failure. A short read also
    // counts as a failure, so no partial content is returned.
    if (!bytes.empty() && (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size())) {
        return {};
    }
    return bytes;
}

std::vector<uint8_t> PatternBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    // Without i / 251 the pattern would repeat every 256 bytes, and a misplaced 64 KiB chunk would
    // go unnoticed. With it, byte 0 is 0 but byte 65536 is 261 & 0xFF = 5.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

void RecordingProgress::Add(const std::string& line) {
    // Both vectors grow under one lock, so index i names a line and the thread that sent it.
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(line);
    threads_.push_back(GetCurrentThreadId());
}

void RecordingProgress::Begin(uint64_t total) { Add("Begin " + std::to_string(total)); }

void RecordingProgress::Signal() {
    Add("Signal");
    if (event_) SetEvent(event_);
}

void RecordingProgress::ReportFile(const wchar_t* name, uint64_t group) {
    std::string narrow;
    for (const wchar_t* p = name; p && *p; ++p) narrow += static_cast<char>(*p < 128 ? *p : '?');
    Add("ReportFile " + narrow + " " + std::to_string(group));
}

void RecordingProgress::BeginItem(uint64_t size) { Add("BeginItem " + std::to_string(size)); }

bool RecordingProgress::Update(uint64_t done) {
    // Counted before the cancel check, so with cancelAfterUpdates = 1 the first Update already
    // returns true.
    ++updates_;
    Add("Update " + std::to_string(done));
    return IsCancelled();
}

bool RecordingProgress::IsCancelled() { return cancelAfterUpdates > 0 && updates_ >= cancelAfterUpdates; }

bool RecordingProgress::CheckSpace(const wchar_t*, uint64_t bytes) {
    Add("CheckSpace " + std::to_string(bytes));
    return spaceAnswer;
}

std::vector<std::string> RecordingProgress::Calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

std::vector<std::string> RecordingProgress::CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    // Calls() takes the lock and returns a copy. Holding lock_ here as well would lock the mutex
    // twice on one thread.
    for (const std::string& call : Calls()) {
        if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
    }
    return out;
}

DWORD RecordingProgress::WorkerThreadOf(const std::string& prefix) {
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < calls_.size(); ++i) {
        if (calls_[i].compare(0, prefix.size(), prefix) == 0) return threads_[i];
    }
    return 0;
}
