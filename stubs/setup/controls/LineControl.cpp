/*
 * Creates one etched static child and leaves the rest to GenericStaticControl.
 */
#include "stubs/setup/controls/LineControl.h"

LineControl::LineControl(ControlHost* host, NativeControl* parent) : GenericStaticControl(host, parent) {}

void LineControl::Create() { CreateStaticChild(L"Line", SS_ETCHEDHORZ | SS_SUNKEN, 0); }
