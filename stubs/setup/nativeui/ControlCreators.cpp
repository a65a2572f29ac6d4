#include "stubs/setup/nativeui/ControlCreators.h"

#include "stubs/setup/nativeui/NativeControl.h"

namespace {

struct CreatorRow {
    ControlClass controlClass;
    ControlCreator creator;
};

// One row a class that exists; the leaf classes add theirs here. An
// explicit table, not self-registration: objects of a static library that
// nothing references never run their initialisers.
const CreatorRow kCreators[] = {
    {ControlClass::None, nullptr},
};

}  // namespace

ControlCreator GetControlCreator(ControlClass controlClass) {
    for (const CreatorRow& row : kCreators) {
        if (row.controlClass == controlClass)
            return row.creator;
    }
    return nullptr;
}
