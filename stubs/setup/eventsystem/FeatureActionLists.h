#pragma once
// The package's features sorted by the action state the session has
// requested for them, as the comma-separated lists the execute phase passes
// on its command line (ADDLOCAL, REMOVE, ADDSOURCE, ADDDEFAULT, ADVERTISE).
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include <string>
#include <vector>

class MsiDbSupport;

class FeatureActionLists : public TableRowVisitor {
public:
    // Empties the five lists, keeps db (not owned; may be null: the lists stay
    // empty) and sorts every row of the Feature table, in table order.
    void Load(MsiDbSupport* db);
    // AddFeature of the row's first value; always true.
    bool OnRow(const std::vector<std::wstring>& values) override;
    // Appends the feature to the list of its requested action state
    // (1 advertise, 2 remove, 3 local, 4 source, 5 default). Nothing for any
    // other state, or when the session does not know the feature.
    void AddFeature(const std::wstring& feature);

    // Feature names separated by "," without blanks; empty when none.
    const std::wstring& GetLocal() const { return local_; }
    const std::wstring& GetRemove() const { return remove_; }
    const std::wstring& GetSource() const { return source_; }
    const std::wstring& GetDefault() const { return default_; }
    const std::wstring& GetAdvertise() const { return advertise_; }

private:
    std::wstring local_;
    std::wstring remove_;
    std::wstring source_;
    std::wstring default_;
    std::wstring advertise_;
    MsiDbSupport* db_ = nullptr;
};

// The program's own event that replaces a standard EventMapping event on a
// control ("SetProgress" -> "TwGlobalProgress", "ActionText" ->
// "TwInstallTextLog", "ActionData" -> "TwInstallDataLog"); empty for any
// other name. Names compare exactly (case and length).
std::wstring GetExtendedEventName(const std::wstring& eventName);
