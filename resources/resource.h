#pragma once
// Resource ids of setup.exe.
#define IDS_UNHANDLED_PROBLEM 65001
#define IDS_NOT_ENOUGH_SPACE 219
#define IDS_STAGE_INSTALLING_PREREQ 153
#define IDS_STAGE_OPENING_PREREQ_SITE 198
#define IDS_STAGE_DOWNLOADING_PREREQ 199
#define IDS_STAGE_SEARCHING_PREREQS 223
#define IDS_READ_FILE_FAILED 259
#define IDS_WRITE_FILE_FAILED 260
#define IDS_ARCHIVE_CORRUPTED 129
#define IDS_ARCHIVE_UNSUPPORTED_VERSION 130
#define IDS_INSTALLER_NOT_STARTED 131
#define IDS_FILE_READ_ERROR 132
#define IDS_EXTRACTION_ERROR 133
#define IDS_OPTIONS_CAPTION 140
#define IDS_USAGE 144
#define IDS_LANGUAGES_CAPTION 222

// The preparing window.
#define IDD_PREPARING 201
#define IDC_PREPARING_TEXT 1001
#define IDS_SETUP_TITLE 161
#define IDS_PREPARING 220

// The external-UI manager.
#define IDS_PREPARING_CANCEL 272
#define IDS_INVALID_COMMAND_LINE 10130
#define IDS_INIT_WINDOWS_APP_FAILED 10131
#define IDS_INTERNAL_ERROR 10132
#define IDS_PLATFORM_NOT_SUPPORTED 10134
#define IDS_PRODUCT_NAME 10135

// The installer callback: the restart question when the package has no
// Error 1703 ("[2]": the product name).
#define IDS_RESTART_FOR_CHANGES 10136

// The setup run.
#define IDS_CHECKING_INTEGRITY 138
#define IDS_EXTRACTING_MAIN_FILES 141
#define IDS_ANOTHER_INSTANCE 204
#define IDS_CANNOT_ACCESS_URL 247
#define IDS_CHECKING_UPDATES 257
#define IDS_DELETING_EXTRACTED 266
#define IDS_PREREQ_NOT_INSTALLED 276
#define IDS_SEARCHING_APPX 277
#define IDS_INSTALLING_APPX 278
#define IDS_REMOVING_APPX 279
#define IDS_REBOOT_QUESTION 216
#define IDS_REBOOT_CAPTION 217

// Unpacking the JAR files of the application files.
#define IDS_JAR_UNPACK_FAILED 202
#define IDS_JRE_REQUIRED 203

// The setup's progress dialog: extraction and JAR unpacking.
#define IDD_PROGRESS 216
#define IDC_PROGRESS_TEXT 1034
#define IDC_PROGRESS_BAR 1035
#define IDS_EXTRACTING_ARCHIVE 200
#define IDS_EXTRACTING_FILE_TO 201
#define IDS_UNPACKING_FILE 218

// The native UI's host window: an empty dialog the package's dialogs are built in.
#define IDD_EMPTY_HOST 10123

// The package password dialog.
#define IDD_PACKAGE_PASSWORD 2000
#define IDC_PASSWORD_EDIT 2001
#define IDC_PASSWORD_LABEL 1034
#define IDC_SHOW_PASSWORD 1069

// Feature trees: ten 29x16 state icons (32 bpp with alpha), in pairs of
// item not selected and item selected; drawn by draw-bitmaps.py.
#define IDB_SELECTION_TREE_ICONS 10106
// Column headers: the ascending and descending sort marks, 16x16 each.
#define IDB_SORT_MARKS 255
// Quick selection tree items: installed and not installed, 16x16 each.
#define IDB_QUICK_TREE_ICONS 10125

// The download credentials dialog ("%s": the host, then the realm).
#define IDD_CREDENTIALS 225
#define IDC_CREDENTIALS_USER 1061
#define IDC_CREDENTIALS_PASSWORD 1062
#define IDC_CREDENTIALS_REMEMBER 1063
#define IDC_CREDENTIALS_MESSAGE 1067
#define IDS_CREDENTIALS_TITLE 245
#define IDS_CREDENTIALS_MESSAGE 246
#define IDS_NEWER_VERSION_QUESTION 256
#define IDS_NEWER_VERSION_FAILED 258
#define IDS_NEWER_VERSION_WRONG_SIZE 273
