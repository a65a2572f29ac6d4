#pragma once
// Numeric ids of published events. 2001-2025 are the installer's standard
// control events, 3001-3004 its user-interface messages, 5001 and above the
// program's own events. Ids without a name in EventNameTable are published
// and subscribed by number only.
#include <cstdint>

using EventId = int32_t;

namespace EventIds {
enum : EventId {
    EndDialog = 2001,
    NewDialog = 2002,
    SpawnDialog = 2003,
    Remove = 2004,
    ReinstallMode = 2005,
    Reinstall = 2006,
    SelectionDescription = 2007,
    DoAction = 2008,
    SetTargetPath = 2009,
    SetInstallLevel = 2010,
    Reset = 2011,
    SpawnWaitDialog = 2012,
    EnableRollback = 2013,
    CheckExistingTargetPath = 2014,
    SelectionPath = 2015,
    SelectionNoItems = 2016,
    SelectionPathOn = 2017,
    SelectionAction = 2018,
    SelectionSize = 2019,
    SelectionBrowse = 2020,
    CheckTargetPath = 2021,
    RMShutdownAndRestart = 2022,
    TimeRemaining = 2023,
    AddLocal = 2025,

    ShowDialog = 3001,
    SetProgress = 3002,
    ActionText = 3003,
    ActionData = 3004,

    TwCreateSpawnDialog = 5001,
    TwCreateModalDialog = 5002,
    TwUiReady = 5003,
    TwDdxSave = 5004,
    SetProperty = 5005,
    TwDialogCreated = 5006,
    TwDdxLoad = 5007,
    TwResetProgress = 5008,
    TwActionInfo = 5009,
    TwProgressReport = 5010,
    TwProgressAddition = 5011,
    TwPropertyChanged = 5012,
    TwPostAction = 5014,
    TwStopUI = 5015,
    TwSetFeatureState = 5016,
    TwStopINST = 5018,
    TwCommonLanguage = 5019,
    TwCancelShow = 5020,
    TwDestroyModal = 5021,
    TwDialogEnding = 5022,
    TwBrowseDialog = 5023,
    TwShowMsiError = 5024,
    TwSchPostAction = 5025,
    TwMsgBox = 5026,
    TwSetWIRetCode = 5027,
    TwEventNoStackHwnd = 5028,
    TwEventNoHwnd = 5029,
    TwDdxSaveTop = 5030,
    TwDdxLoadTop = 5031,
    TwDlgReset = 5032,
    TwStartPublishing = 5033,
    TwStopPublishing = 5034,
    TwIsFinalDialog = 5035,
    TwIsElevationReq = 5036,
    TwSetPostActionRet = 5037,
    TwGlobalProgress = 5044,
    TwInstallTextLog = 5057,
    TwInstallDataLog = 5058,
    TwAllItemsChecked = 5062,

    // Unnamed ids.
    ActionStarted = 5038,         // an information message logged an action's start; Arg1 the action
    ActionEnded = 5039,           // an action ended, or a chained package begins ("TW_ChainProductsPseudo")
    ActionStartMessage = 5040,    // an action-start message; Arg1 the action
    GlobalProgressTotal = 5041,   // Param1 high, Param2 low 32 bits of a 64-bit total
    GlobalProgressPosition = 5042,// the 64-bit position, split the same way
    GlobalProgressEnd = 5043,
    StartEventFeed = 5045,        // Arg1 "TwGlobalProgress", "TwInstallTextLog" or "TwInstallDataLog"
    RunControlEvents = 5046,      // Arg1 the control whose ControlEvent rows run
    FilesInUseAutoIgnore = 5047,  // Value 1: answer files-in-use requests without asking
    SetPropertyVerbatim = 5048,   // like SetProperty, the value not formatted
    RunUiHost = 5049,
    RequestUiHost = 5050,
    AnimationCommand = 5052,
    ModalDialogShown = 5053,      // Arg1 the dialog
    WaitForExecuteProcess = 5054,
    ResizeDialog = 5055,          // Arg1 width, Arg2 height in installer units
    RecenterDialog = 5056,
    CostsChanged = 5059,
    ModalDialogClosed = 5060,
    ReportChainedPackages = 5061, // Value switches the reporting on or off
    CheckAllItems = 5063,
    ShowPreparingDialog = 5064,   // Value points to a job object
    ControlWithoutEvents = 5065,
    SessionOpened = 5066,
};
}  // namespace EventIds
