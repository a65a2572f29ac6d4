#pragma once
// Theme, contrast and elevation-shield tests of the native UI. The facts the
// process asks once are asked through NativeUiSeams on first use, safely
// against concurrent first calls, and kept.
#include <windows.h>

// Whether "uxtheme.dll" can be loaded (loaded and freed at once); asked once.
bool IsUxThemeAvailable();
// IsThemeActive of the process's UxThemeLibrary (loaded once); false when the
// function is missing, and false with requireVista before Windows Vista.
bool IsVisualThemeActive(bool requireVista);
// IsUxThemeAvailable and IsAppThemed answers TRUE.
bool IsThemingEnabled();
// SPI_GETHIGHCONTRAST has HCF_HIGHCONTRASTON; asked once.
bool IsHighContrastOn();
// AdminRightsTest::HasAdminRights; asked once.
bool HasAdminRightsOnce();
// On Windows Vista or later, for a process without administrator rights,
// sends BCM_SETSHIELD TRUE to the button. Nothing otherwise.
void SetElevationShield(HWND button);
// On Windows Vista or later, BufferedPaintUnInit: the end of the buffered
// painting the collapsible sections start.
void EndBufferedPaintSession();

// Forgets the facts asked once, so the next call asks again. For the seam
// guard of the tests (ScopedNativeUiSeams); the program never calls it.
void ForgetProcessFacts();
