#pragma once
// Icons at the system's icon sizes.
#include <windows.h>

// The icon name (a text or MAKEINTRESOURCEW id) of module (null: the system's
// icons, IDI_*) at the small or the large icon size: through the common
// controls' LoadIconMetric when the process has a common-controls library
// loaded that exports it, otherwise through LoadImageW at the small-icon or
// icon metrics with flags. The caller destroys the icon, unless flags hold
// LR_SHARED and the second way made it. Null when neither way loads it.
HICON LoadScaledIcon(HMODULE module, const wchar_t* name, bool smallIcon, UINT flags);

// LoadScaledIcon with the common-controls module given (null: LoadImageW only).
HICON LoadScaledIconThrough(HMODULE commonControls, HMODULE module, const wchar_t* name, bool smallIcon,
                            UINT flags);
