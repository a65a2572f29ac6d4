#pragma once
// The fixed action lists of the install log summary (InstallLogGenerator).
// Names compare exactly, letter case significant.

namespace InstallLogActionLists {

// Actions whose line waits for their first data message: a line without data
// is not written. Duplicates are kept as the list has always had them.
inline constexpr const wchar_t* kWaitForData[] = {
    L"RemoveExistingProducts", L"InstallFiles", L"RemoveFiles", L"RemoveRegistryValues", L"WriteRegistryValues",
    L"AllocateRegistrySpace", L"ProcessComponents", L"MsiUnpublishAssemblies", L"UnpublishComponents",
    L"UnpublishFeatures", L"StopServices", L"DeleteServices", L"UnregisterComPlus", L"SelfUnregModules",
    L"UnregisterTypeLibraries", L"RemoveODBC", L"UnregisterFonts", L"RemoveRegistryValues", L"UnregisterClassInfo",
    L"UnregisterExtensionInfo", L"UnregisterProgIdInfo", L"UnregisterMIMEInfo", L"RemoveIniValues",
    L"RemoveShortcuts", L"RemoveEnvironmentStrings", L"RemoveDuplicateFiles", L"RemoveFiles", L"RemoveFolders",
    L"CreateFolders", L"MoveFiles", L"InstallFiles", L"PatchFiles", L"DuplicateFiles", L"BindImage",
    L"CreateShortcuts", L"RegisterClassInfo", L"RegisterExtensionInfo", L"RegisterProgIdInfo", L"RegisterMIMEInfo",
    L"WriteRegistryValues", L"WriteIniValues", L"WriteEnvironmentStrings", L"RegisterFonts", L"InstallODBC",
    L"RegisterTypeLibraries", L"SelfRegModules", L"RegisterComPlus", L"InstallServices", L"MsiConfigureServices",
    L"StartServices", L"RegisterUser", L"RegisterProduct", L"PublishComponents", L"MsiPublishAssemblies",
    L"PublishFeatures", L"PublishProduct",
};

// Actions that never get a line.
inline constexpr const wchar_t* kNeverSummarized[] = {
    L"AppSearch",        L"FindRelatedProducts", L"LaunchConditions",     L"CCPSearch",
    L"RMCCPSearch",      L"IsolateComponents",   L"SetODBCFolders",       L"MigrateFeatureStates",
    L"InstallInitialize", L"InstallFinalize",    L"GenerateScript",
};

// The account actions: never a line, although they are custom actions.
inline constexpr const wchar_t* kAccountActions[] = {
    L"TW_ProcessAccounts", L"TW_ProcessGroups", L"TW_UninstallAccounts", L"TW_UninstallGroups",
};

// The action whose data lines are left out unless "+ProcessComponents" is
// among the ignored data actions.
inline constexpr const wchar_t kDataLeftOut[] = L"ProcessComponents";

}  // namespace InstallLogActionLists
