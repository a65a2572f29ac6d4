/*
 * Asks the session for the requested action of each Feature row and adds the feature's name to the
 * matching list. Load passes itself to ReadTable, OnRow takes the first column and AddFeature does
 * the sorting. A separate function maps three standard event names to the program's own.
 */
#include "stubs/setup/eventsystem/FeatureActionLists.h"

#include "stubs/setup/eventsystem/MsiDbSupport.h"

namespace {

// "A" and then "B" give "A,B"; the comma is added only when a name is already there.
void AppendName(std::wstring& list, const std::wstring& name) {
    if (!list.empty())
        list += L',';
    list += name;
}

}  // namespace

void FeatureActionLists::Load(MsiDbSupport* db) {
    local_.clear();
    remove_.clear();
    source_.clear();
    default_.clear();
    advertise_.clear();
    // Set before the read, since the rows arrive through OnRow while ReadTable runs and AddFeature
    // needs the session.
    db_ = db;
    if (!db_)
        return;
    static const wchar_t* const columns[] = {L"Feature", nullptr};
    db_->ReadTable(L"Feature", columns, nullptr, nullptr, this);
}

bool FeatureActionLists::OnRow(const std::vector<std::wstring>& values) {
    if (!values.empty())
        AddFeature(values[0]);
    return true;
}

void FeatureActionLists::AddFeature(const std::wstring& feature) {
    int installed = INSTALLSTATE_UNKNOWN;
    int action = INSTALLSTATE_UNKNOWN;
    if (!db_ || !db_->GetFeatureState(feature, installed, action))
        return;
    switch (action) {
    case INSTALLSTATE_ADVERTISED: AppendName(advertise_, feature); break;
    case INSTALLSTATE_ABSENT: AppendName(remove_, feature); break;
    case INSTALLSTATE_LOCAL: AppendName(local_, feature); break;
    case INSTALLSTATE_SOURCE: AppendName(source_, feature); break;
    case INSTALLSTATE_DEFAULT: AppendName(default_, feature); break;
    // INSTALLSTATE_UNKNOWN, the starting value above, ends here and enters no list.
    default: break;
    }
}

std::wstring GetExtendedEventName(const std::wstring& eventName) {
    static const struct {
        const wchar_t* standard;
        const wchar_t* replacement;
    } kNames[] = {
        {L"SetProgress", L"TwGlobalProgress"},
        {L"ActionText", L"TwInstallTextLog"},
        {L"ActionData", L"TwInstallDataLog"},
    };
    for (const auto& entry : kNames) {
        if (eventName == entry.standard)
            return entry.replacement;
    }
    return std::wstring();
}
