/*
 * Thread entry that keeps COM initialised around the page-switch work and stops exceptions before
 * they leave the thread routine.
 */
#include "stubs/setup/controls/TabPageSwitchThread.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/controls/TabControl.h"

DWORD WINAPI TabPageSwitchThread(void* argument) {
    try {
        ScopedComInit com;
        if (auto* control = static_cast<TabControl*>(argument))
            control->FinishPageSwitch();
    }
    TW_CATCH_AND_PRESENT(nullptr)
    return 0;
}
