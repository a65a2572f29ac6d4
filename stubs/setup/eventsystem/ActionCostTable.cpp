/*
 * Holds the built-in action costs and a separate list of removal steps as constant arrays, and
 * hands them out in three ways. GetRows and CopyTo both turn the plain rows into ActionCost
 * objects through MakeCost, one into a new vector and the other into a map that FindActionCosts
 * can search. GetRemovalSteps gives direct access to its array without copying. Row order is kept
 * throughout, which matters because several rows may share an action name and all of them apply.
 */
#include "stubs/setup/eventsystem/ActionCostTable.h"

namespace {

// Plain constant data, so the table exists before any code runs and no
// static-initialization order matters.
struct BuiltInRow {
    // Not unique: StopServices, RemoveODBC and others have a row for each table or state they
    // cover. RemoveODBC has three, one each for data sources, translators and drivers, and their
    // costs add up.
    const wchar_t* actionName;
    // Kept as text because a leading point changes its meaning: L"800" is a cost per counted row,
    // so 4 Component rows cost InstallValidate 3200, while L".7" is a fraction of the execute
    // phase. Writing 0.7 as a number would lose that difference.
    const wchar_t* actionUnit;
    // The installer table whose rows are counted. An empty name stands for a count of 1, so
    // InstallInitialize costs its 200000 once, whatever the package holds.
    const wchar_t* actionCountTable;
    // A sum of the ActionCost flag bits, written in decimal: 3 is kCountRemovals +
    // kComponentColumn, 10 is kSumColumn + kComponentColumn, and 52 is kInvertTest +
    // kContainsValue + kNoEstimateEffect. Rows 11 and 12 differ only here, with 3 and 2. For a
    // component installed local (3) whose action is absent (2), StateCounts accepts row 11 and
    // refuses row 12; for one being installed local it is the other way round, so a service is not
    // counted twice.
    int64_t actionCountFlags;
    // The column that leads from a counted row to its feature or component. Rows with Component_
    // here carry flag 2 and rows with Feature_ do not; the pair has to stay consistent, or
    // component keys would be taken for feature names.
    const wchar_t* tableFeatColumn;
    // Empty makes ColumnUnits return 1 for a row. FileSize and PatchSize go with kSumColumn, where
    // the number itself is added up; the remaining columns, Location and Options, are compared
    // with tableColumnValue.
    const wchar_t* tableColumn;
    // Location must equal this text exactly, while Options need only contain it. Rows 64 and 65
    // use the same "p" with and without kInvertTest, so they split the table between them: Options
    // of "xp" gives 0 in row 64 and 1 in row 65, and Options of "x" gives 1 and 0.
    const wchar_t* tableColumnValue;
};

// Rows 8 and 71 name count tables no package holds ("Feature_", "1"): they
// count no rows, so each of those actions costs the default cost alone.
constexpr BuiltInRow kRows[] = {
    {L"RemoveExistingProducts", L".7", L"", 0, L"", L"", L""},  // 1
    {L"AppSearch", L"2000", L"AppSearch", 0, L"", L"", L""},  // 2
    {L"CostInitialize", L"20", L"Component", 0, L"", L"", L""},  // 3
    {L"FileCost", L"20", L"File", 0, L"", L"", L""},  // 4
    {L"CostFinalize", L"20", L"Component", 0, L"", L"", L""},  // 5
    {L"InstallValidate", L"800", L"Component", 0, L"", L"", L""},  // 6
    {L"ProcessComponents", L"3000", L"Component", 0, L"", L"", L""},  // 7
    {L"MsiUnpublishAssemblies", L"30000", L"Feature_", 0, L"", L"", L""},  // 8
    {L"UnpublishComponents", L"3000", L"PublishComponent", 3, L"Component_", L"", L""},  // 9
    {L"UnpublishFeatures", L"3000", L"Feature", 1, L"", L"", L""},  // 10
    {L"StopServices", L"15000", L"ServiceControl", 3, L"Component_", L"", L""},  // 11
    {L"StopServices", L"15000", L"ServiceControl", 2, L"Component_", L"", L""},  // 12
    {L"UnregisterComPlus", L"3000", L"Complus", 3, L"Component_", L"", L""},  // 13
    {L"SelfUnregModules", L"8000", L"SelfReg", 1, L"", L"", L""},  // 14
    {L"RemoveODBC", L"12000", L"ODBCDataSource", 3, L"Component_", L"", L""},  // 15
    {L"RemoveODBC", L"12000", L"ODBCTranslator", 3, L"Component_", L"", L""},  // 16
    {L"RemoveODBC", L"12000", L"ODBCDriver", 3, L"Component_", L"", L""},  // 17
    {L"UnregisterFonts", L"8000", L"Font", 1, L"", L"", L""},  // 18
    {L"RemoveRegistryValues", L"3000", L"Registry", 3, L"Component_", L"", L""},  // 19
    {L"RemoveRegistryValues", L"3000", L"RemoveRegistry", 2, L"Component_", L"", L""},  // 20
    {L"UnregisterClassInfo", L"3000", L"AppId", 1, L"", L"", L""},  // 21
    {L"UnregisterExtensionInfo", L"3000", L"Extension", 1, L"Feature_", L"", L""},  // 22
    {L"UnregisterProgIdInfo", L"3000", L"ProgId", 1, L"", L"", L""},  // 23
    {L"UnregisterMIMEInfo", L"3000", L"MIME", 1, L"", L"", L""},  // 24
    {L"RemoveIniValues", L"1500", L"RemoveIniFile", 2, L"Component_", L"", L""},  // 25
    {L"RemoveIniValues", L"1500", L"IniFile", 3, L"Component_", L"", L""},  // 26
    {L"RemoveShortcuts", L"120000", L"Shortcut", 3, L"Component_", L"", L""},  // 27
    {L"RemoveEnvironmentStrings", L"3000", L"Environment", 3, L"Component_", L"", L""},  // 28
    {L"RemoveDuplicateFiles", L"12000", L"DuplicateFile", 3, L"Component_", L"", L""},  // 29
    {L"RemoveFiles", L"12000", L"File", 3, L"Component_", L"", L""},  // 30
    {L"RemoveFiles", L"12000", L"RemoveFile", 0, L"", L"", L""},  // 31
    {L"RemoveFolders", L"12000", L"CreateFolder", 3, L"Component_", L"", L""},  // 32
    {L"CreateFolders", L"12000", L"CreateFolder", 2, L"Component_", L"", L""},  // 33
    {L"MoveFiles", L"15000", L"MoveFile", 2, L"Component_", L"", L""},  // 34
    {L"InstallFiles", L"10", L"File", 10, L"Component_", L"FileSize", L""},  // 35
    {L"PatchFiles", L"100", L"Patch", 8, L"", L"PatchSize", L""},  // 36
    {L"DuplicateFiles", L"15000", L"DuplicateFile", 2, L"Component_", L"", L""},  // 37
    {L"BindImage", L"5000", L"BindImage", 0, L"", L"", L""},  // 38
    {L"CreateShortcuts", L"12000", L"Shortcut", 2, L"Component_", L"", L""},  // 39
    {L"RegisterClassInfo", L"3000", L"AppId", 0, L"", L"", L""},  // 40
    {L"RegisterExtensionInfo", L"15000", L"Extension", 0, L"Feature_", L"", L""},  // 41
    {L"RegisterProgIdInfo", L"100", L"ProgId", 0, L"", L"", L""},  // 42
    {L"RegisterMIMEInfo", L"3000", L"MIME", 0, L"", L"", L""},  // 43
    {L"WriteRegistryValues", L"6000", L"Registry", 2, L"Component_", L"", L""},  // 44
    {L"WriteIniValues", L"30000", L"IniFile", 2, L"Component_", L"", L""},  // 45
    {L"WriteEnvironmentStrings", L"3000000", L"Environment", 2, L"Component_", L"", L""},  // 46
    {L"RegisterFonts", L"8000", L"Font", 0, L"", L"", L""},  // 47
    {L"InstallODBC", L"12000", L"ODBCDataSource", 2, L"Component_", L"", L""},  // 48
    {L"InstallODBC", L"12000", L"ODBCTranslator", 2, L"Component_", L"", L""},  // 49
    {L"InstallODBC", L"12000", L"ODBCDriver", 2, L"Component_", L"", L""},  // 50
    {L"RegisterTypeLibraries", L"3000", L"TypeLib", 2, L"Component_", L"", L""},  // 51
    {L"SelfRegModules", L"8000", L"SelfReg", 0, L"", L"", L""},  // 52
    {L"RegisterComPlus", L"3000", L"Complus", 2, L"Component_", L"", L""},  // 53
    {L"InstallServices", L"1500000", L"ServiceInstall", 2, L"Component_", L"", L""},  // 54
    {L"MsiConfigureServices", L"15000", L"MsiConfigureServices", 2, L"Component_", L"", L""},  // 55
    {L"StartServices", L"20000", L"ServiceControl", 2, L"Component_", L"", L""},  // 56
    {L"PublishComponents", L"10000", L"PublishComponent", 2, L"Component_", L"", L""},  // 57
    {L"MsiPublishAssemblies", L"30000", L"MsiAssembly", 0, L"Feature_", L"", L""},  // 58
    {L"PublishFeatures", L"15000", L"Feature", 0, L"", L"", L""},  // 59
    {L"InstallInitialize", L"200000", L"", 0, L"", L"", L""},  // 60
    {L"InstallFinalize", L"100000", L"", 0, L"", L"", L""},  // 61
    {L"TW_DownloadPrereq", L".5", L"TW_PreRequisite", 4, L"Feature_", L"Location", L"1"},  // 62
    {L"TW_ExtractPrereq", L".3", L"TW_PreRequisite", 4, L"Feature_", L"Location", L"0"},  // 63
    {L"TW_InstallPrerequisite", L".8", L"TW_PreRequisite", 52, L"Feature_", L"Options", L"p"},  // 64
    {L"TW_InstallPostPrerequisite", L".8", L"TW_PreRequisite", 20, L"Feature_", L"Options", L"p"},  // 65
    {L"TW_XmlInstall", L"1800", L"TW_XmlElement", 0, L"", L"", L""},  // 66
    {L"TW_XmlInstall", L"1500", L"TW_XmlAttribute", 0, L"", L"", L""},  // 67
    {L"TW_GxInstall", L"2000", L"TW_Game", 0, L"", L"", L""},  // 68
    {L"TW_UninstallAccounts", L"2000", L"TW_UserAccounts", 0, L"", L"", L""},  // 69
    {L"TW_UninstallGroups", L"2000", L"TW_UserGroups", 0, L"", L"", L""},  // 70
    {L"TW_UninstallTasks", L"2000", L"1", 0, L"", L"", L""},  // 71
    {L"TW_GxUninstall", L"100", L"TW_Game", 0, L"", L"", L""},  // 72
    {L"TW_AppSearchEx", L"500", L"TW_AppSearchEx", 0, L"", L"", L""},  // 73
    {L"TW_ProcessGroups", L"2000", L"TW_UserGroups", 0, L"", L"", L""},  // 74
    {L"TW_ProcessAccounts", L"2000", L"TW_UserAccounts", 0, L"", L"", L""},  // 75
    {L"TW_ProcessTasks", L"2000", L"TW_ScheduledTasks", 0, L"", L"", L""},  // 76
    {L"TW_XmlUninstall", L"1800", L"TW_XmlElement", 1, L"", L"", L""},  // 77
    {L"TW_XmlUninstall", L"1500", L"TW_XmlAttribute", 1, L"", L"", L""},  // 78
    {L"TW_ChainProductsPseudo", L".8", L"", 0, L"", L"", L""},  // 79
    {L"TW_CountRowAction", L"10", L"", 0, L"", L"", L""},  // 80
    {L"TW_DefaultActionCost", L"10000", L"", 0, L"", L"", L""},  // 81
};

// Separate from kRows, and the numbers are not interchangeable: InstallValidate has 500 here but a
// unit of 800 there. Nor do the names match one to one, since FindRelatedProducts has no row above
// and InstallServices has different numbers in each. A change to one array therefore does not
// carry over to the other.
constexpr ActionCostTable::RemovalStep kRemovalSteps[] = {
    {L"AppSearch", 1}, {L"FindRelatedProducts", 1}, {L"LaunchConditions", 1},
    {L"CCPSearch", 1}, {L"RMCCPSearch", 1}, {L"SET_APPDIR", 1},
    {L"SET_SHORTCUTDIR", 1}, {L"SET_TARGETDIR_TO_APPDIR", 1}, {L"CostInitialize", 20},
    {L"FileCost", 20}, {L"IsolateComponents", 1}, {L"CostFinalize", 20},
    {L"SetODBCFolders", 1}, {L"MigrateFeatureStates", 1}, {L"InstallValidate", 500},
    {L"InstallInitialize", 20}, {L"AllocateRegistrySpace", 1}, {L"ProcessComponents", 20},
    {L"MsiUnpublishAssemblies", 1}, {L"UnpublishComponents", 1}, {L"UnpublishFeatures", 1},
    {L"StopServices", 1}, {L"DeleteServices", 1}, {L"UnregisterComPlus", 1},
    {L"SelfUnregModules", 1}, {L"UnregisterTypeLibraries", 1}, {L"RemoveODBC", 1},
    {L"UnregisterFonts", 1}, {L"RemoveRegistryValues", 1}, {L"UnregisterClassInfo", 1},
    {L"UnregisterExtensionInfo", 1}, {L"UnregisterProgIdInfo", 1}, {L"UnregisterMIMEInfo", 1},
    {L"RemoveIniValues", 1}, {L"RemoveShortcuts", 1}, {L"RemoveEnvironmentStrings", 1},
    {L"RemoveDuplicateFiles", 1}, {L"RemoveFiles", 1}, {L"RemoveFolders", 1},
    {L"CreateFolders", 1}, {L"MoveFiles", 1}, {L"InstallFiles", 1},
    {L"PatchFiles", 1}, {L"DuplicateFiles", 1}, {L"BindImage", 1},
    {L"CreateShortcuts", 1}, {L"RegisterClassInfo", 1}, {L"RegisterExtensionInfo", 1},
    {L"RegisterProgIdInfo", 1}, {L"RegisterMIMEInfo", 1}, {L"WriteRegistryValues", 1},
    {L"WriteIniValues", 1}, {L"WriteEnvironmentStrings", 1}, {L"RegisterFonts", 1},
    {L"InstallODBC", 1}, {L"RegisterTypeLibraries", 1}, {L"SelfRegModules", 1},
    {L"RegisterComPlus", 1}, {L"InstallServices", 1}, {L"MsiConfigureServices", 1},
    {L"StartServices", 1}, {L"RegisterUser", 1}, {L"RegisterProduct", 1},
    {L"PublishComponents", 1}, {L"MsiPublishAssemblies", 1}, {L"PublishFeatures", 1},
    {L"PublishProduct", 1}, {L"InstallExecute", 1000}, {L"InstallFinalize", 100},
};

// Copies the texts into strings that the cost owns. Unused texts in kRows have to be L"" and not
// null, because a std::wstring cannot be assigned from a null pointer.
ActionCost MakeCost(const BuiltInRow& row) {
    ActionCost cost;
    cost.ActionName = row.actionName;
    cost.ActionUnit = row.actionUnit;
    cost.ActionCountTable = row.actionCountTable;
    cost.ActionCountFlags = row.actionCountFlags;
    cost.TableFeatColumn = row.tableFeatColumn;
    cost.TableColumn = row.tableColumn;
    cost.TableColumnValue = row.tableColumnValue;
    return cost;
}

}  // namespace

// Builds a new vector on each call, so the caller may change the rows without touching the
// constant table.
std::vector<ActionCost> ActionCostTable::GetRows() {
    std::vector<ActionCost> rows;
    // The size comes from the array itself, so a row added to kRows needs no change here.
    rows.reserve(sizeof(kRows) / sizeof(kRows[0]));
    for (const BuiltInRow& row : kRows)
        rows.push_back(MakeCost(row));
    return rows;
}

// Adds to the map without clearing it. A second call on the same map would store every row twice,
// and FindActionCosts would then return four StopServices rows instead of two. Keep the package
// rows in a map of their own: mixed into this one they would stand beside the built-in rows of
// their name instead of replacing them.
void ActionCostTable::CopyTo(ActionCostMap& map) {
    for (const BuiltInRow& row : kRows)
        AddActionCost(map, MakeCost(row));
}

// The pointer refers to constant data that lives as long as the program, so the caller must not
// free it. The array has no end marker; count is the only bound for a loop over it.
const ActionCostTable::RemovalStep* ActionCostTable::GetRemovalSteps(size_t& count) {
    count = sizeof(kRemovalSteps) / sizeof(kRemovalSteps[0]);
    return kRemovalSteps;
}
