// MsiInstaller: the properties that travel to the execute process.
#include "stubs/setup/eventsystem/MsiInstaller.h"

#include <algorithm>

#include "stubs/setup/SessionSettings.h"

namespace {

// Sets are unordered; the command line must not depend on hashing.
template <typename Container>
std::vector<std::wstring> SortedNames(const Container& names) {
    std::vector<std::wstring> sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace

// Fills the forwarder from several sources, in a fixed order. SaveSessionProperties uses it to
// carry values over a re-open. Entries passed with a pointer bring their own value; for the others
// only the name is given here.
void MsiInstaller::CollectForwardedProperties() {
    forwarder_.SetDbSupport(dbSupport_);
    // Comes after SetDbSupport, so the forwarder already has the current database support when it
    // builds the defaults.
    forwarder_.BuildDefaults();
    forwarder_.AddChangedDirectories();
    for (const auto& entry : GetExecutePropertiesInOrder())
        forwarder_.AddProperty(entry.first, &entry.second);
    for (const std::wstring& name : SortedNames(GetChangedProperties()))
        forwarder_.AddProperty(name);
    forwarder_.AddWellKnownProperties();
    std::vector<std::wstring> commandLineNames;
    for (const auto& assignment : settings_->properties)
        commandLineNames.push_back(assignment.first);
    for (const std::wstring& name : SortedNames(commandLineNames))
        forwarder_.AddProperty(name);
    forwarder_.AddSecureCustomProperties();
    forwarder_.AddPropertiesWithDefaults();
    // Holds what ApplySetupProperties and the language step recorded. The values are passed along,
    // so they do not depend on the session still having them.
    std::vector<std::pair<std::wstring, std::wstring>> setup(setupProperties_.begin(), setupProperties_.end());
    std::sort(setup.begin(), setup.end());
    for (const auto& entry : setup)
        forwarder_.AddProperty(entry.first, &entry.second);
}
