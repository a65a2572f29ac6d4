/*
 * Completes the session adapter with the operations that need more than one plain API call. It
 * adds a second attempt to property reads, falls back to the package's tables for feature states,
 * and merges component costs with the drives of the machine. Attach swaps the session and its
 * database, and the calls that follow work on the new pair.
 */
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"

#include <msiquery.h>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/StringUtil.h"
#include "stubs/setup/eventsystem/FeatureValidStates.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiWrappers.h"
#include "stubs/setup/eventsystem/PackagePlatform.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "stubs/setup/eventsystem/VolumeCosts.h"

namespace {

class ComponentDirectoryCollector : public TableRowVisitor {
public:
    explicit ComponentDirectoryCollector(std::set<std::wstring>& directories) : directories_(directories) {}
    bool OnRow(const std::vector<std::wstring>& values) override {
        // Only the first two characters are compared, so a name such as _a is kept and __a is
        // dropped. The set takes care of directories shared by several components.
        if (values.size() >= 2 && values[0].compare(0, 2, L"__") != 0) directories_.insert(values[1]);
        return true;
    }

private:
    std::set<std::wstring>& directories_;
};

}  // namespace

// An exception on the first read leads to one pause and one more try. The second read is outside
// the try block, so its exception reaches the caller.
std::wstring MsiDbSupportImpl::GetProperty(const std::wstring& name) {
    try {
        return MsiDbSupportBase::GetProperty(name);
    } catch (const Exception&) {
        GetInstallerUiSeams().sleep(1000);
    }
    return MsiDbSupportBase::GetProperty(name);
}

bool MsiDbSupportImpl::GetFeatureValidStates(const std::wstring& feature, int& states) {
    int answer = 0;
    if (!MsiDbSupportBase::GetFeatureValidStates(feature, answer))
        return false;
    // Any answer other than local-only is taken as it is. The local variable keeps states
    // unchanged until an answer has been accepted.
    if (answer != FeatureValidStates::kLocalOnly) {
        states = answer;
        return true;
    }
    // Wine's stub answers this for every name (measured); the tables know.
    return FeatureValidStates::Read(this, feature, states);
}

void MsiDbSupportImpl::GetComponentDirectories(std::set<std::wstring>& directories) {
    static const wchar_t* const kColumns[] = {L"Component", L"Directory_", nullptr};
    ComponentDirectoryCollector collector(directories);
    ReadTable(L"Component", kColumns, nullptr, nullptr, &collector);
}

bool MsiDbSupportImpl::QueryBinary(uint32_t sizeLimit, const wchar_t* where, BinaryStreamSink* sink,
                                   const QueryParameters& parameters) {
    MsiTableReader reader(session_);
    return reader.QueryBinary(sink, sizeLimit, where, parameters);
}

bool MsiDbSupportImpl::GetVolumes(std::vector<VolumeInfo>& volumes, uint32_t attributes, int ignored) {
    std::set<std::wstring> seen;
    for (const auto& entry : ComputeVolumeCosts(session_)) {
        AddVolume(entry.first, attributes, volumes, entry.second);
        // Remembers the volumes that have costs, so the drive loop below does not add them again
        // with cost 0.
        seen.insert(entry.first);
    }
    const DWORD length = GetLogicalDriveStringsW(0, nullptr);
    if (length == 0) return true;
    std::vector<wchar_t> buffer(length + 1, L'\0');
    const DWORD written = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    // A result larger than the buffer means the drive list grew between the two calls and nothing
    // usable was written. The volumes with costs are still returned.
    if (written == 0 || written > buffer.size()) return true;
    // The buffer holds zero-terminated names one after another and ends with an empty one, which
    // stops the loop.
    for (const wchar_t* drive = buffer.data(); *drive; drive += wcslen(drive) + 1) {
        std::wstring name(drive);
        if (!name.empty() && name.back() == L'\\') name.pop_back();
        if (!seen.insert(StringUtil::ToLower(name)).second) continue;
        AddVolume(name, attributes, volumes, 0);
    }
    return true;
}

std::wstring MsiDbSupportImpl::FormatRecord(MSIHANDLE record) { return FormatRecordText(record, session_); }

int64_t MsiDbSupportImpl::GetTotalRequiredSpace() {
    int64_t total = 0;
    for (const auto& entry : ComputeVolumeCosts(session_)) total += entry.second;
    // Halved once after summing, so odd amounts lose less: two volumes with 3 units each give 3,
    // not 1 + 1.
    return total / 2;
}

uint16_t MsiDbSupportImpl::GetPackagePlatform() { return ParsePackagePlatform(GetTemplateProperty(database_.Get())); }

// The returned handle stays owned by database_, so the caller must not close it. Attaching 0 lets
// go of both the database and the session.
MSIHANDLE MsiDbSupportImpl::Attach(MSIHANDLE session) {
    database_.Reset(MsiGetActiveDatabase(session));
    session_ = session;
    return database_.Get();
}
