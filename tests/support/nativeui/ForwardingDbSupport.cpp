/*
 * Calls pass to inner_ when there is one and otherwise give a fixed neutral answer, so controls
 * can run without an installer session. GetProperty looks in the test's own map first. QueryBinary
 * slips a recording sink between the inner adapter and the caller's sink, then shortens the chosen
 * files once the inner query is over. inner_ is borrowed and must outlive this object.
 */
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "stubs/setup/eventsystem/BinaryStreamSink.h"
#include <windows.h>
#include <vector>

namespace {

// Passes everything to the real sink and remembers the files it was told of.
class RecordingSink : public BinaryStreamSink {
public:
    // The sink is borrowed; the recorder lives on the stack of one QueryBinary call.
    explicit RecordingSink(BinaryStreamSink* sink) : sink_(sink) {}
    std::wstring GetFolder() override { return sink_->GetFolder(); }
    std::vector<uint8_t>* GetBuffer(const std::wstring& name) override { return sink_->GetBuffer(name); }
    void FileWritten(const std::wstring& name, const std::wstring& path) override {
        // Name and path are copied, so they can still be used after the inner query has returned.
        files.emplace_back(name, path);
        sink_->FileWritten(name, path);
    }
    std::vector<std::pair<std::wstring, std::wstring>> files;

private:
    BinaryStreamSink* sink_;
};

// Integer division rounds down: 1001 bytes become 500, and an empty file stays empty.
void CutToHalf(const std::wstring& path) {
    // Share mode 0 asks for sole access. If the file is missing or still open elsewhere, it keeps
    // its full length and nothing is reported.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    LARGE_INTEGER half = {};
    half.QuadPart = size.QuadPart / 2;
    // SetEndOfFile cuts at the current file pointer, so the pointer has to move first.
    SetFilePointerEx(file, half, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
}

}  // namespace

std::wstring ForwardingDbSupport::GetProperty(const std::wstring& name) {
    // An entry with an empty value still wins over the inner adapter. SetProperty does not touch
    // this map, so a listed property keeps its answer even after it is set. find also avoids
    // adding an entry for an unknown name.
    auto found = properties.find(name);
    if (found != properties.end()) return found->second;
    return inner_ ? inner_->GetProperty(name) : std::wstring();
}

bool ForwardingDbSupport::ReadTable(const std::wstring& table, const wchar_t* const* columns,
                                    const wchar_t* const* order, const wchar_t* where, TableRowVisitor* visitor,
                                    const QueryParameters& parameters) {
    // Counted before inner_ is tested, so calls without an adapter count too. ReadTableCells has
    // no part in this counter.
    ++readTableCalls;
    return inner_ && inner_->ReadTable(table, columns, order, where, visitor, parameters);
}

bool ForwardingDbSupport::ReadTableCells(const std::wstring& table, const wchar_t* const* columns,
                                         const wchar_t* const* order, const wchar_t* where,
                                         TableCellVisitor* visitor, const QueryParameters& parameters) {
    // Without an adapter this reports success with no cell visited, whereas ReadTable reports
    // false.
    return !inner_ || inner_->ReadTableCells(table, columns, order, where, visitor, parameters);
}

bool ForwardingDbSupport::SetProperty(const std::wstring& name, const std::wstring& value) {
    return inner_ && inner_->SetProperty(name, value);
}

bool ForwardingDbSupport::EvaluateCondition(const std::wstring& condition) {
    // Without an adapter every condition holds.
    return !inner_ || inner_->EvaluateCondition(condition);
}

bool ForwardingDbSupport::GetFeatureValidStates(const std::wstring& feature, int& states) {
    // On the path without an adapter, states keeps whatever the caller put there; the same goes
    // for both outputs of GetFeatureState.
    return inner_ && inner_->GetFeatureValidStates(feature, states);
}

bool ForwardingDbSupport::GetFeatureState(const std::wstring& feature, int& installed, int& action) {
    return inner_ && inner_->GetFeatureState(feature, installed, action);
}

bool ForwardingDbSupport::SetFeatureState(const std::wstring& feature, int state) {
    return inner_ && inner_->SetFeatureState(feature, state);
}

bool ForwardingDbSupport::SetTargetPath(const std::wstring& folder, const std::wstring& path) {
    return inner_ && inner_->SetTargetPath(folder, path);
}

bool ForwardingDbSupport::SetInstallLevel(int level) { return inner_ && inner_->SetInstallLevel(level); }

std::wstring ForwardingDbSupport::GetUiText(const std::wstring& key) {
    return inner_ ? inner_->GetUiText(key) : std::wstring();
}

std::wstring ForwardingDbSupport::GetErrorText(int code) {
    return inner_ ? inner_->GetErrorText(code) : std::wstring();
}

int32_t ForwardingDbSupport::GetFeatureCost(const std::wstring& feature, int costTree) {
    return inner_ ? inner_->GetFeatureCost(feature, costTree) : 0;
}

MSIHANDLE ForwardingDbSupport::GetSessionHandle() { return inner_ ? inner_->GetSessionHandle() : 0; }

bool ForwardingDbSupport::IsInstalled() { return inner_ && inner_->IsInstalled(); }

std::wstring ForwardingDbSupport::FormatText(const std::wstring& text) {
    return inner_ ? inner_->FormatText(text) : text;
}

void ForwardingDbSupport::GetComponentDirectories(std::set<std::wstring>& directories) {
    if (inner_) inner_->GetComponentDirectories(directories);
}

bool ForwardingDbSupport::QueryBinary(uint32_t sizeLimit, const wchar_t* where, BinaryStreamSink* sink,
                                      const QueryParameters& parameters) {
    ++queryBinaryCalls;
    if (!inner_) return false;
    RecordingSink recorder(sink);
    const bool read = inner_->QueryBinary(sizeLimit, where, &recorder, parameters);
    // The cut waits until the inner query has returned, and it happens whatever the result was. By
    // then the caller's sink has already been told of the file, and the result is passed on
    // unchanged, so a shortened file can come with a successful answer. A file reported twice is
    // cut twice: 100 bytes become 50, then 25.
    for (const auto& file : recorder.files) {
        if (cutStreams.count(file.first)) CutToHalf(file.second);
    }
    return read;
}

bool ForwardingDbSupport::GetVolumes(std::vector<VolumeInfo>& volumes, uint32_t attributes, int ignored) {
    // Success without an adapter leaves the volumes list as it came in.
    return !inner_ || inner_->GetVolumes(volumes, attributes, ignored);
}

std::wstring ForwardingDbSupport::FormatRecord(MSIHANDLE record) {
    return inner_ ? inner_->FormatRecord(record) : std::wstring();
}

int64_t ForwardingDbSupport::GetTotalRequiredSpace() { return inner_ ? inner_->GetTotalRequiredSpace() : 0; }

uint16_t ForwardingDbSupport::GetPackagePlatform() { return inner_ ? inner_->GetPackagePlatform() : 0; }

MSIHANDLE ForwardingDbSupport::Attach(MSIHANDLE session) { return inner_ ? inner_->Attach(session) : 0; }

void ForwardingDbSupport::SetSetupOptions(SetupOptions* options) {
    if (inner_) inner_->SetSetupOptions(options);
}

SetupOptions* ForwardingDbSupport::GetSetupOptions() { return inner_ ? inner_->GetSetupOptions() : nullptr; }
