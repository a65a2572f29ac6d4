/*
 * Answers theme, contrast and rights questions and applies two effects that depend on the system.
 * Availability, high contrast and rights are kept after the first answer, while IsThemeActive and
 * IsAppThemed are called again each time and so can follow a theme change during the run.
 */
#include "stubs/setup/nativeui/ThemeSupport.h"

#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "stubs/setup/nativeui/UxThemeLibrary.h"

#include <commctrl.h>
#include <mutex>

namespace {

// A yes/no answer of the system asked once per process. std::once_flag
// cannot be reset, so a lock and a flag stand in for it.
class OnceFact {
public:
    bool Get(bool (*ask)()) {
        // The lock is held while ask runs, so concurrent first callers wait for one answer; ask
        // must not come back to the same fact, since std::mutex is not recursive.
        std::lock_guard<std::mutex> guard(lock_);
        if (!known_) {
            value_ = ask();
            known_ = true;
        }
        return value_;
    }
    void Forget() {
        std::lock_guard<std::mutex> guard(lock_);
        known_ = false;
    }

private:
    std::mutex lock_;
    bool known_ = false;
    bool value_ = false;
};

OnceFact g_uxThemeAvailable;
OnceFact g_highContrast;
OnceFact g_adminRights;

const UxThemeLibrary& ProcessUxTheme() {
    // Made on first use and kept until the process ends; ForgetProcessFacts does not reload it.
    static const UxThemeLibrary library;
    return library;
}

}  // namespace

bool IsUxThemeAvailable() { return g_uxThemeAvailable.Get(GetNativeUiSeams().uxThemeLoads); }

bool IsVisualThemeActive(bool requireVista) {
    if (requireVista && !GetNativeUiSeams().windowsVistaOrLater())
        return false;
    return ProcessUxTheme().IsThemeActive();
}

bool IsThemingEnabled() { return IsUxThemeAvailable() && ProcessUxTheme().IsAppThemed(); }

bool IsHighContrastOn() { return g_highContrast.Get(GetNativeUiSeams().highContrastOn); }

bool HasAdminRightsOnce() { return g_adminRights.Get(GetNativeUiSeams().hasAdminRights); }

void SetElevationShield(HWND button) {
    if (!GetNativeUiSeams().windowsVistaOrLater() || HasAdminRightsOnce())
        return;
    SendMessageW(button, BCM_SETSHIELD, 0, TRUE);
}

void EndBufferedPaintSession() {
    if (GetNativeUiSeams().windowsVistaOrLater())
        ProcessUxTheme().BufferedPaintUnInit();
}

void ForgetProcessFacts() {
    g_uxThemeAvailable.Forget();
    g_highContrast.Forget();
    g_adminRights.Forget();
}
