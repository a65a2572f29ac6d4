// InstallMonitor's estimate: the walk of the sequence tables and the cost of
// each action. Runs on the estimate thread; touches no tracking state until
// AdoptEstimate.
#include "stubs/setup/eventsystem/InstallMonitor.h"

#include "stubs/setup/eventsystem/ActionCostTable.h"
#include "stubs/setup/eventsystem/ActionUnitParser.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"

#include <msiquery.h>
#include <limits>
#include <utility>

namespace {

constexpr uint64_t kMaxUnits = std::numeric_limits<uint64_t>::max();
// Upgrade.Attributes bit 2: the row only detects, it removes nothing.
constexpr int64_t kUpgradeOnlyDetect = 2;

// Same rule as in the tracking: NaN, zero and negatives give 0, values from 2^64 up saturate, and
// fractions are cut, so 99.9 gives 99.
uint64_t ToUnits(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= 18446744073709551616.0)
        return kMaxUnits;
    return static_cast<uint64_t>(value);
}

// unit times count, 0 for a negative unit, saturated past 64 bits.
uint64_t MultiplyUnits(int64_t unit, uint64_t count) {
    if (unit <= 0 || count == 0)
        return 0;
    const uint64_t u = static_cast<uint64_t>(unit);
    // Dividing first finds the overflow without causing it: for a unit of 3, a count above
    // kMaxUnits / 3 saturates.
    return count > kMaxUnits / u ? kMaxUnits : u * count;
}

// The default action counts only for something already present locally or at the source, where it
// means installing it again.
bool IsBeingInstalled(INSTALLSTATE installed, INSTALLSTATE action) {
    const bool present = installed == INSTALLSTATE_LOCAL || installed == INSTALLSTATE_SOURCE;
    return action == INSTALLSTATE_LOCAL || action == INSTALLSTATE_SOURCE ||
           (action == INSTALLSTATE_DEFAULT && present);
}

// Removal needs something present to remove. Going to advertised counts too, since the files go
// away while the entry points stay.
bool IsBeingRemoved(INSTALLSTATE installed, INSTALLSTATE action) {
    const bool present = installed == INSTALLSTATE_LOCAL || installed == INSTALLSTATE_SOURCE;
    return (action == INSTALLSTATE_ABSENT || action == INSTALLSTATE_ADVERTISED) && present;
}

std::wstring GetSessionProperty(MSIHANDLE session, const std::wstring& name) {
    DWORD length = 0;
    wchar_t empty[1] = L"";
    // The first call has no room even for the terminator, so it reports ERROR_MORE_DATA and the
    // length needed. Any other result is treated as an empty property.
    if (MsiGetPropertyW(session, name.c_str(), empty, &length) != ERROR_MORE_DATA)
        return std::wstring();
    // The reported length leaves out the terminator, hence the extra character; the resize after
    // the second call drops it again.
    std::wstring value(length + 1, L'\0');
    length = static_cast<DWORD>(value.size());
    if (MsiGetPropertyW(session, name.c_str(), &value[0], &length) != ERROR_SUCCESS)
        return std::wstring();
    value.resize(length);
    return value;
}

}  // namespace

// Works in a fixed order: shares and costs are loaded first because pricing reads them, the tree
// is built in full, and then its nodes are priced. State from an earlier run is cleared so that
// marks do not point into a tree that is gone.
void InstallMonitor::Estimate() {
    building_.reset();
    buildCursor_ = markInitialize_ = markExecute_ = markExecuteAgain_ = markFinalize_ = nullptr;
    deferred_.clear();
    executeTotal_ = 0;
    relatedProducts_ = 0;

    LoadComponentShares();
    LoadActionCosts();
    WalkSequence(sequenceStart_, L"InstallUISequence");
    for (ProgressRangeNode* node = building_ ? building_->GetFirstChild() : nullptr; node && !IsStopping();
         node = node->GetNext())
        EstimateNode(node);
    if (IsStopping())
        return;
    // Fractional costs are parts of the execute sequence's total, which is known only after the
    // pricing loop. With a total of 20000, a count of 2 and a fraction of 0.25, the node gets
    // 10000.
    for (const DeferredFraction& deferred : deferred_)
        deferred.node->AssignRange(ToUnits(static_cast<double>(executeTotal_) *
                                           (static_cast<double>(deferred.count) * deferred.fraction)),
                                   true);
    deferred_.clear();
    if (beforeAdopt_) {
        beforeAdopt_();
        if (IsStopping())
            return;
    }
    AdoptEstimate(std::move(building_));
}

// Computes which part of the Component table is being installed and which part removed; CountUnits
// scales by these where a cost row names no feature or component column. With 40 rows and 10 being
// installed the installed share is 0.25.
void InstallMonitor::LoadComponentShares() {
    installedShare_ = removedShare_ = 0.0;
    static const wchar_t* const kColumns[] = {L"Component", nullptr};
    MsiTableReader reader(session_);
    reader.Query(L"Component", kColumns, nullptr, nullptr);
    const std::vector<MsiTableRow>& rows = reader.GetRows();
    size_t installing = 0;
    size_t removing = 0;
    for (const MsiTableRow& row : rows) {
        INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
        INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
        // A component whose state cannot be read adds to neither count but stays in the divisor,
        // which is the full row count.
        if (MsiGetComponentStateW(session_, row.GetValue(L"Component").c_str(), &installed, &action) !=
            ERROR_SUCCESS)
            continue;
        installing += IsBeingInstalled(installed, action) ? 1 : 0;
        removing += IsBeingRemoved(installed, action) ? 1 : 0;
    }
    // No Component rows: both shares stay 0 instead of dividing by 0.
    if (!rows.empty()) {
        installedShare_ = static_cast<double>(installing) / rows.size();
        removedShare_ = static_cast<double>(removing) / rows.size();
    }
}

void InstallMonitor::LoadActionCosts() {
    packageCosts_.clear();
    const wchar_t* const* columns = ActionCost::GetPackageColumns();
    MsiTableReader reader(session_);
    reader.Query(ActionCost::kPackageTable, columns, nullptr, nullptr);
    for (const MsiTableRow& row : reader.GetRows()) {
        std::vector<std::wstring> values;
        // The column list ends with a null pointer, and the values must keep its order because
        // FromPackageRow receives them without names.
        for (const wchar_t* const* column = columns; *column; ++column)
            values.push_back(row.GetValue(*column));
        AddActionCost(packageCosts_, ActionCost::FromPackageRow(values));
    }
    // This row prices the writing of one script line; ApplyActionCost uses it for actions between
    // InstallInitialize and InstallFinalize. Where several rows match, the first one counts.
    ActionCostRange countRow = FindActionCosts(packageCosts_, builtInCosts_, ActionCostTable::kCountRowAction);
    if (countRow.first != countRow.second) {
        countRowCost_ = countRow.first->second;
    } else {
        countRowCost_ = ActionCost();
        countRowCost_.ActionName = ActionCostTable::kCountRowAction;
        countRowCost_.ActionUnit = ActionCostTable::kFallbackCountRowUnit;
    }
    defaultCost_ = ActionCostTable::kFallbackDefaultCost;
    ActionCostRange defaultRow = FindActionCosts(packageCosts_, builtInCosts_, ActionCostTable::kDefaultActionCost);
    // The value may come out zero or negative; DefaultCost() then yields 0.
    if (defaultRow.first != defaultRow.second)
        defaultCost_ = ActionUnitParser::ReadInteger(defaultRow.first->second.ActionUnit);
}

// Adds a node for each row above start whose condition is not false. AddAction calls it again for
// the execute sequence, where a start of 0 leaves out the negative numbers that Windows Installer
// keeps for exit dialogs.
void InstallMonitor::WalkSequence(int start, const wchar_t* table) {
    static const wchar_t* const kColumns[] = {L"Action", L"Condition", nullptr};
    static const wchar_t* const kOrder[] = {L"Sequence", nullptr};
    MsiTableReader reader(session_);
    reader.Query(table, kColumns, kOrder, L"`Sequence` > ?", QueryParameters{start});
    for (const MsiTableRow& row : reader.GetRows()) {
        if (IsStopping())
            return;
        const std::wstring& condition = row.GetValue(L"Condition");
        // True, empty and erroneous conditions all count.
        if (!condition.empty() && MsiEvaluateConditionW(session_, condition.c_str()) == MSICONDITION_FALSE)
            continue;
        AddAction(row.GetValue(L"Action"));
    }
}

// buildCursor_ stands on the node added last, and a new one becomes its next sibling. The first
// call also creates the root, so a walk without rows leaves building_ null and the estimate
// without a tree.
void InstallMonitor::AddNode(const std::wstring& name) {
    auto node = std::make_unique<ProgressRangeNode>(name);
    if (!building_) {
        building_ = std::make_unique<ProgressRangeNode>(L"INSTALL");
        buildCursor_ = building_->SetFirstChild(std::move(node));
        return;
    }
    buildCursor_ = buildCursor_->SetNext(std::move(node));
}

// Goes one level down. Callers use it on nodes that have no child yet, and must bring buildCursor_
// back up themselves.
void InstallMonitor::OpenChild(const std::wstring& name) {
    buildCursor_ = buildCursor_->SetFirstChild(std::make_unique<ProgressRangeNode>(name));
}

void InstallMonitor::AddAction(const std::wstring& name) {
    AddNode(name);
    if (name == L"ExecuteAction") {
        OpenChild(L"INSTALL");
        ProgressRangeNode* group = buildCursor_;
        // The unnamed node gives AddNode a sibling to append to, so the walk's actions land under
        // INSTALL. EstimateAction gives an empty name no default cost.
        OpenChild(std::wstring());
        WalkSequence(0, L"InstallExecuteSequence");
        // The walk left the cursor at the end of the inner list. Back on the group, the chained
        // packages become siblings of INSTALL, and the later step to the parent lets the outer
        // sequence go on after ExecuteAction.
        buildCursor_ = group;
        const uint64_t chained = CountTableRows(L"TW_ChainedPackage");
        for (uint64_t i = 0; i < chained && !IsStopping(); ++i)
            AddAction(ActionCostTable::kChainProductsPseudo);
        buildCursor_ = buildCursor_->GetParent();
    } else if (name == ActionCostTable::kRemoveExistingProducts) {
        relatedProducts_ = CountRelatedProducts();
        size_t stepCount = 0;
        const ActionCostTable::RemovalStep* steps = ActionCostTable::GetRemovalSteps(stepCount);
        for (int product = 0; product < relatedProducts_; ++product) {
            // The first product opens the level below the action; later ones are added beside the
            // previous product's group, to which the cursor was returned.
            if (!buildCursor_->GetFirstChild())
                OpenChild(L"INSTALL");
            else
                AddAction(L"INSTALL");
            ProgressRangeNode* group = buildCursor_;
            // EstimateNode passes over a node whose range is not 0, so this group is not priced as
            // an ordinary INSTALL node.
            group->SetRange(1);
            OpenChild(std::wstring());
            for (size_t i = 0; i < stepCount; ++i) {
                AddAction(steps[i].actionName);
                // AddAction left the cursor on the new step, so the fixed cost goes to that step.
                buildCursor_->SetRange(steps[i].cost);
            }
            buildCursor_ = group;
        }
        // Without products the cursor never went down a level, and climbing would attach the
        // following actions to the wrong list.
        if (relatedProducts_ > 0)
            buildCursor_ = buildCursor_->GetParent();
    }
}

int InstallMonitor::CountRelatedProducts() {
    static const wchar_t* const kColumns[] = {L"ActionProperty", L"Attributes", nullptr};
    MsiTableReader reader(session_);
    reader.Query(L"Upgrade", kColumns, nullptr, nullptr);
    int count = 0;
    for (const MsiTableRow& row : reader.GetRows()) {
        if ((ActionUnitParser::ReadInteger(row.GetValue(L"Attributes")) & kUpgradeOnlyDetect) != 0)
            continue;
        const std::wstring codes = GetSessionProperty(session_, row.GetValue(L"ActionProperty"));
        // An empty property means that no related product was found. Otherwise the codes are
        // separated by semicolons, so two separators make three products.
        if (codes.empty() || codes[0] == L';')
            continue;
        int pieces = 1;
        for (wchar_t c : codes)
            pieces += c == L';' ? 1 : 0;
        count += pieces;
    }
    return count;
}

// Prices one node and then its children. It must see siblings in sequence order, because the marks
// left by InstallInitialize and the script executions decide how later actions are priced.
void InstallMonitor::EstimateNode(ProgressRangeNode* node) {
    if (node->GetRange() != 0 || IsStopping())
        return;
    const std::wstring& name = node->GetName();
    bool takeExecuteTotal = false;
    if (name == L"INSTALL") {
        takeExecuteTotal = node->GetParent() && node->GetParent()->GetName() == L"ExecuteAction";
    } else if (name == L"InstallInitialize") {
        markInitialize_ = node;
        EstimateAction(node, false);
    } else if (name == L"InstallExecute") {
        // The script runs what was scheduled since InstallInitialize, so copies of those actions
        // are placed under this node to carry the cost of the real work.
        if (markInitialize_)
            GroupScriptActions(markInitialize_->GetNext(), node);
        markExecute_ = node;
    } else if (name == L"InstallExecuteAgain") {
        markExecuteAgain_ = node;
        // Starts after the previous script execution, so that work already run by InstallExecute
        // is not counted twice.
        GroupScriptActions(markExecute_ ? markExecute_->GetNext() : markInitialize_, node);
    } else if (name == L"InstallFinalize") {
        markFinalize_ = node;
        ProgressRangeNode* from = markExecuteAgain_ ? markExecuteAgain_->GetNext()
                                  : markExecute_    ? markExecute_->GetNext()
                                                    : markInitialize_;
        GroupScriptActions(from, node);
    } else if (name == ActionCostTable::kRemoveExistingProducts) {
        // With nothing to remove, the action keeps a range of 0 and not even the default cost.
        if (relatedProducts_ <= 0)
            return;
        ActionCostRange rows = FindActionCosts(packageCosts_, builtInCosts_, name);
        if (rows.first == rows.second)
            return;
        const ActionUnitParser::Unit unit = rows.first->second.GetUnit();
        // A whole unit is paid per product: a unit of 500 with 3 products gives 1500. A fraction
        // waits in deferred_ until the execute total is known.
        if (!unit.isFraction)
            node->AssignRange(MultiplyUnits(unit.count, static_cast<uint64_t>(relatedProducts_)), true);
        else if (unit.fraction > 0.0)
            deferred_.push_back({node, unit.fraction, static_cast<uint64_t>(relatedProducts_)});
        return;
    } else {
        // Between InstallInitialize and InstallFinalize an action mainly writes script lines, so
        // it is priced by table rows here; the copy under the script node gets the full cost.
        EstimateAction(node, markInitialize_ && !markFinalize_);
    }
    // Children of a script node were priced by GroupScriptActions. Going into them here would
    // charge the default cost to copies that were meant to have none.
    if (node->GetFirstChild() && !node->IsScript()) {
        for (ProgressRangeNode* child = node->GetFirstChild(); child; child = child->GetNext())
            EstimateNode(child);
    }
    // Read after the child loop, when the actions below have been priced. The deferred fractions
    // are taken from this value.
    if (takeExecuteTotal)
        executeTotal_ = node->GetRange();
}

void InstallMonitor::GroupScriptActions(ProgressRangeNode* from, ProgressRangeNode* scriptNode) {
    ProgressRangeNode* last = nullptr;
    for (ProgressRangeNode* node = from; node && node != scriptNode; node = node->GetNext()) {
        // Removal of related products is priced as a whole by its own branch in EstimateNode, so a
        // copy would count it twice.
        if (node->GetName() == ActionCostTable::kRemoveExistingProducts)
            continue;
        auto copy = std::make_unique<ProgressRangeNode>(node->GetName());
        if (!last) {
            last = scriptNode->SetFirstChild(std::move(copy));
            // Set with the first copy, so an execution with nothing to run stays an ordinary node
            // and the tracking does not treat it as a script.
            scriptNode->SetScript(true);
        } else {
            last = last->SetNext(std::move(copy));
        }
        // insideScript is false to use the action's own unit, and the default cost is left out
        // because it belongs to the original node.
        EstimateAction(last, false, true);
    }
    EstimateAction(scriptNode, false);
}

// An action may have several cost rows, and their costs add up. Without a row it gets the default,
// except for ExecuteAction, whose cost lies in its children, and unnamed nodes.
void InstallMonitor::EstimateAction(ProgressRangeNode* node, bool insideScript, bool withoutDefault) {
    const std::wstring& name = node->GetName();
    ActionCostRange rows = FindActionCosts(packageCosts_, builtInCosts_, name);
    if (rows.first != rows.second) {
        for (auto it = rows.first; it != rows.second; ++it)
            ApplyActionCost(node, it->second, insideScript, withoutDefault);
        return;
    }
    if (!withoutDefault && !name.empty() && name != L"ExecuteAction")
        node->AddRange(DefaultCost(), true);
}

void InstallMonitor::ApplyActionCost(ProgressRangeNode* node, const ActionCost& row, bool insideScript,
                                     bool withoutDefault) {
    const uint64_t count = CountUnits(row, insideScript);
    if (count == 0) {
        // The range check keeps several rows that count nothing from adding the default more than
        // once.
        if (node->GetRange() == 0 && !withoutDefault)
            node->AddRange(DefaultCost(), true);
        return;
    }
    // Inside the script section the row supplies the count, but the unit is that of one script
    // line. For a unit of 50, a count of 3 and a default of 100, the node grows by 250.
    const ActionUnitParser::Unit unit = (insideScript ? countRowCost_ : row).GetUnit();
    if (!unit.isFraction)
        node->AddRange(MultiplyUnits(unit.count, count), true);
    else if (unit.fraction > 0.0)
        deferred_.push_back({node, unit.fraction, count});
    if (!withoutDefault)
        node->AddRange(DefaultCost(), true);
}

uint64_t InstallMonitor::CountUnits(const ActionCost& row, bool insideScript) {
    // A row without a table is a flat cost, so its unit is applied once.
    if (row.ActionCountTable.empty())
        return 1;
    // Writing the script is priced by the whole table, without looking at feature or component
    // states.
    if (insideScript || (row.TableFeatColumn.empty() && row.TableColumn.empty()))
        return CountTableRows(row.ActionCountTable);
    // Room for two columns and the null that ends the list; with one column in use, the second
    // slot ends it.
    const wchar_t* columns[3] = {nullptr, nullptr, nullptr};
    size_t used = 0;
    if (!row.TableFeatColumn.empty())
        columns[used++] = row.TableFeatColumn.c_str();
    if (!row.TableColumn.empty())
        columns[used++] = row.TableColumn.c_str();
    MsiTableReader reader(session_);
    reader.Query(row.ActionCountTable, columns, nullptr, nullptr);
    int64_t sum = 0;
    for (const MsiTableRow& tableRow : reader.GetRows()) {
        // The 0 is not used for a result, since Estimate drops everything once a stop was asked.
        if (IsStopping())
            return 0;
        const std::wstring featureValue =
            row.TableFeatColumn.empty() ? std::wstring() : tableRow.GetValue(row.TableFeatColumn);
        const std::wstring columnValue = row.TableColumn.empty() ? std::wstring() : tableRow.GetValue(row.TableColumn);
        const int64_t units = RowUnits(row, featureValue, columnValue);
        // Saturate instead of overflowing the signed sum.
        if (units > 0 && sum > std::numeric_limits<int64_t>::max() - units)
            sum = std::numeric_limits<int64_t>::max();
        else if (units < 0 && sum < std::numeric_limits<int64_t>::min() - units)
            sum = std::numeric_limits<int64_t>::min();
        else
            sum += units;
    }
    if (sum <= 0)
        return 0;
    uint64_t total = static_cast<uint64_t>(sum);
    // Summed columns are scaled down by 1024 with the rest cut, so a sum of 1536 gives 1.
    if (row.HasFlag(ActionCost::kSumColumn))
        total /= 1024;
    // No row could be checked against an install state, so the total is scaled by the share of
    // components affected: 200 units at a share of 0.25 give 50.
    if (row.TableFeatColumn.empty())
        total = ToUnits(static_cast<double>(total) *
                        (row.HasFlag(ActionCost::kCountRemovals) ? removedShare_ : installedShare_));
    return total;
}

int64_t InstallMonitor::RowUnits(const ActionCost& row, const std::wstring& featureValue,
                                 const std::wstring& columnValue) {
    // An empty value names no feature or component to ask about, so the row counts without a state
    // check.
    if (!featureValue.empty()) {
        INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
        INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
        const UINT result = row.HasFlag(ActionCost::kComponentColumn)
                                ? MsiGetComponentStateW(session_, featureValue.c_str(), &installed, &action)
                                : MsiGetFeatureStateW(session_, featureValue.c_str(), &installed, &action);
        // A name the installer does not know, or a state this cost row does not cover, adds
        // nothing to the sum.
        if (result != ERROR_SUCCESS || !row.StateCounts(installed, action))
            return 0;
    }
    return row.ColumnUnits(columnValue);
}

// The reader needs a column name, so the table's first primary key column is looked up and
// queried, which works for tables of any layout. A missing table or a failed lookup counts as 0
// rows.
uint64_t InstallMonitor::CountTableRows(const std::wstring& table) {
    // Names are quoted as identifiers; one holding the quote cannot be.
    if (table.empty() || table.find(L'`') != std::wstring::npos)
        return 0;
    ScopedMsiHandle database(MsiGetActiveDatabase(session_));
    if (!database)
        return 0;
    MSIHANDLE keysHandle = 0;
    if (MsiDatabaseGetPrimaryKeysW(database.Get(), table.c_str(), &keysHandle) != ERROR_SUCCESS)
        return 0;
    ScopedMsiHandle keys(keysHandle);
    if (MsiRecordGetFieldCount(keys.Get()) == 0)
        return 0;
    wchar_t key[80] = L"";
    // The length is in characters and includes the terminator. A longer key name makes the call
    // fail, and the table then counts as 0.
    DWORD length = static_cast<DWORD>(sizeof(key) / sizeof(key[0]));
    if (MsiRecordGetStringW(keys.Get(), 1, key, &length) != ERROR_SUCCESS || key[0] == L'\0' ||
        wcschr(key, L'`'))
        return 0;
    const wchar_t* const columns[] = {key, nullptr};
    MsiTableReader reader(session_);
    reader.Query(table, columns, nullptr, nullptr);
    return reader.GetRows().size();
}
