#pragma once
// The creators of the control classes, one per ControlClass, looked up by
// the factory. A class's creator constructs it with the host and the parent
// and gives it the members its row in the factory's table names (its table
// readers, the TabHost's publisher, the DirectUI host's element host and
// image holder); the factory has already worked out the values it passes in
// ControlCreation. Classes that do not exist yet have no creator: their rows
// build nothing. A new class adds its row to the table in ControlCreators.cpp.
#include "stubs/setup/nativeui/ControlClass.h"
#include <memory>

class ControlHost;
class ControlRecord;
class NativeControl;

// What a creator is given.
struct ControlCreation {
    ControlClass controlClass = ControlClass::None;
    ControlRecord* record = nullptr;
    ControlHost* host = nullptr;
    NativeControl* parent = nullptr;  // null: the dialog window is the parent
    // ScrollableTextControl: the lines its read-to-the-end test ignores.
    int ignoredLines = 5;
    // TabControl: Windows Vista or later, and visual themes active.
    bool vistaOrLater = false;
    bool visualThemeActive = false;
};

// Throws (the Exception family) or returns null when it cannot build; the
// caller owns the result.
using ControlCreator = std::unique_ptr<NativeControl> (*)(const ControlCreation& creation);
// The creator of a class, or null.
using ControlCreatorLookup = ControlCreator (*)(ControlClass controlClass);

// The program's creators: null for every class not built yet (and for None).
ControlCreator GetControlCreator(ControlClass controlClass);
