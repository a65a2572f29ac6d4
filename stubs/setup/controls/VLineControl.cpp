/*
 * Gives the inherited line a vertical etched style and leaves the rest to LineControl.
 */
#include "stubs/setup/controls/VLineControl.h"

VLineControl::VLineControl(ControlHost* host, NativeControl* parent) : LineControl(host, parent) {}

void VLineControl::Create() { CreateStaticChild(L"VLine", SS_ETCHEDVERT | SS_SUNKEN, 0); }
